// The simulated desktop ID-card reader behind both reader libraries. It sits on a set of ports and
// reads its card from a card file of our own: UTF-8 "key=value" lines with the nine fields of the
// card and a photo, for example
//
//   姓名=张三            性别=男          民族=汉          出生=19800101
//   住址=...            公民身份号码=...  签发机关=...      有效期起=20100101
//   有效期止=20300101    照片=zhangsan.bmp  (relative to the card file)
//
// No card file means no card on the reader.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zv::idcard {

// The fields of a card as UTF-8 texts; photo is the path of the card's picture file ("" for none).
struct Card {
    std::string name;
    std::string sex;
    std::string nation;
    std::string birthDate;
    std::string address;
    std::string idNumber;
    std::string authority;
    std::string validFrom;
    std::string validTo;
    std::string photo;
};

// The card a card file describes; nullopt when the file cannot be read.
std::optional<Card> readCardFile(const std::string& path);

struct ReaderSetup {
    std::string cardFile;          // the card on the reader
    std::vector<int> ports{1001};  // ports with a reader: 1-16 serial, 1001-1006 USB
    std::string photoFolder = "."; // where relative photo names are written
};

// The one reader of the process. Each library call is recorded by its name and arguments (such as
// "InitComm(1001)"), so callers' sequences can be checked.
class SimulatedReader {
public:
    void setup(ReaderSetup setup) { setup_ = std::move(setup); }
    const ReaderSetup& setup() const { return setup_; }

    // Opens the reader on `port`; port 0 takes the first port with a reader. False without one.
    bool open(int port);
    void close() { open_ = false; }
    bool isOpen() const { return open_; }

    // The card lying on the reader, read from the card file.
    std::optional<Card> card() const;
    // Copies the card's photo to `name` (relative names below the photo folder); false when the
    // card has none or it cannot be written.
    bool writePhoto(const Card& card, const std::string& name) const;

    void record(std::string call) { calls_.push_back(std::move(call)); }
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    ReaderSetup setup_;
    bool open_ = false;
    std::vector<std::string> calls_;
};

SimulatedReader& simulatedReader();

} // namespace zv::idcard
