/*
 * Tests the two ID-card reader libraries, cardapi2 and termb, against the simulated reader, which
 * reads one card from a key=value text file. Each test gets a folder named after the process id,
 * holding a pic directory and a photo file face.bmp. SetUp points the reader at that folder and
 * clears its call log. writeCard fills card.txt with one person's fields. The tests check where
 * cardapi2 puts each field in its fixed-size record, how termb's getters cut GBK text, and which
 * failure each library reports.
 */
#include "devices/idcard/card_reader.h"
#include "devices/idcard/cardapi2.h"
#include "devices/idcard/termb.h"
#include "text/gbk.h"

#include <QString>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zv::idcard::simulatedReader;

class IdCardLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("idcard-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "pic");
        std::ofstream(folder_ / "face.bmp") << "BM-photo";
        // The setup gives the card file, the ports that have a reader and the photo folder. Ports
        // 1001 and 3 answer, which the later tests rely on.
        simulatedReader().setup({(folder_ / "card.txt").string(), {1001, 3}, (folder_ / "pic").string()});
        simulatedReader().clearCalls();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writeCard(const std::string& name, const std::string& idNumber) {
        std::ofstream(folder_ / "card.txt") << "姓名=" << name << "\n性别=男\n民族=汉\n出生=19800101\n"
                                            << "住址=东山县大王乡一号\n公民身份号码=" << idNumber
                                            << "\n签发机关=东山县公安局\n有效期起=20100101\n"
                                            << "有效期止=20300101\n照片=face.bmp\n";
    }

    fs::path folder_;
};

// Reads a UTF-16 field at its offset and stops at the first zero unit or at the field's unit
// count, so a field filled to its full width needs no terminator.
QString field(const std::array<unsigned char, zv::cardapi2::kPersonRecordSize>& record,
              zv::cardapi2::RecordField f) {
    const auto* units = reinterpret_cast<const char16_t*>(record.data() + f.offset);
    qsizetype length = 0;
    while (length < static_cast<qsizetype>(f.units) && units[length] != 0)
        ++length;
    return QString::fromUtf16(units, length);
}

TEST_F(IdCardLibraries, PersonRecordHoldsTheCardAtItsOffsets) {
    const std::string sixteen = "欧阳一二三四五六七八九十甲乙丙丁"; // 16 units: no terminator
    writeCard(sixteen, "110101198001010011");
    std::array<unsigned char, zv::cardapi2::kPersonRecordSize> record{};
    ASSERT_EQ(zv::cardapi2::OpenCardReader(0, 2), 0);
    ASSERT_EQ(zv::cardapi2::GetPersonMsgW(record.data(), "ssss.bmp"), zv::cardapi2::PersonRead);
    zv::cardapi2::CloseCardReader();

    using namespace zv::cardapi2;
    // Text longer than a field is cut to its width: the six-character authority is expected as its
    // first four characters.
    const std::pair<RecordField, QString> expected[] = {{kName, QString::fromStdString(sixteen)},
                                                        {kSex, "男"},
                                                        {kNation, "汉"},
                                                        {kBirthDate, "19800101"},
                                                        {kAddress, "东山县大王乡一号"},
                                                        {kIdNumber, "110101198001010011"},
                                                        {kValidFrom, "20100101"},
                                                        {kValidTo, "20300101"},
                                                        {kAuthority, "东山县公"}};
    for (const auto& [f, text] : expected)
        EXPECT_EQ(field(record, f), text) << f.offset;
    // The photo is saved in the pic folder under the name passed to GetPersonMsgW.
    EXPECT_TRUE(fs::exists(folder_ / "pic" / "ssss.bmp"));
}

TEST_F(IdCardLibraries, TermbGettersWriteGbkUpToTheLengthWithoutTerminator) {
    writeCard("张三", "11010119800101001X");
    ASSERT_EQ(zv::termb::InitComm(1001), 1);
    zv::termb::Authenticate();
    ASSERT_EQ(zv::termb::Read_Content(1), 1);
    std::array<char, 19> id{};
    // Filled with # so that the byte after the 18 written shows no terminator was added.
    id.fill('#');
    EXPECT_NE(zv::termb::GetPeopleIDCode(id.data(), 18), 0);
    EXPECT_EQ(std::string(id.data(), 19), "11010119800101001X#");
    std::array<char, 32> name{};
    EXPECT_NE(zv::termb::GetPeopleName(name.data(), 31), 0);
    EXPECT_EQ(zv::gbkToUtf8(name.data()), "张三");
    std::array<char, 8> cut{};
    zv::termb::GetPeopleAddress(cut.data(), 5); // two characters fit, not half of the third
    EXPECT_EQ(zv::gbkToUtf8(cut.data()), "东山");
    zv::termb::CloseComm();
    // termb's read leaves the card's photo in the pic folder as zp.bmp.
    EXPECT_TRUE(fs::exists(folder_ / "pic" / "zp.bmp"));
}

TEST_F(IdCardLibraries, PortsWithoutReaderAndMissingCardFail) {
    // Port 2 is not in the setup's list, so it fails; port 3 is in the list.
    EXPECT_EQ(zv::termb::InitComm(2), 0);
    EXPECT_EQ(zv::termb::InitComm(3), 1);
    EXPECT_EQ(zv::termb::Read_Content(1), 0) << "no card file, no card";
    std::array<char, 20> id{};
    EXPECT_EQ(zv::termb::GetPeopleIDCode(id.data(), 18), 0);
    zv::termb::CloseComm();

    std::array<unsigned char, zv::cardapi2::kPersonRecordSize> record{};
    // Reading before OpenCardReader reports ReaderNotOpen; after it, the missing card file gives
    // NoCard.
    EXPECT_EQ(zv::cardapi2::GetPersonMsgW(record.data(), "ssss.bmp"), zv::cardapi2::ReaderNotOpen);
    ASSERT_EQ(zv::cardapi2::OpenCardReader(0, 2), 0);
    EXPECT_EQ(zv::cardapi2::GetPersonMsgW(record.data(), "ssss.bmp"), zv::cardapi2::NoCard);
    zv::cardapi2::CloseCardReader();

    // With an empty card path and no ports, OpenCardReader fails, and the call log still records
    // its arguments.
    simulatedReader().setup({"", {}, "."});
    EXPECT_NE(zv::cardapi2::OpenCardReader(0, 2), 0);
    EXPECT_EQ(simulatedReader().calls().back(), "OpenCardReader(0,2)");
}

} // namespace
