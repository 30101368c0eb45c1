// The text of a Windows ini file (GBK bytes) with lookups and edits that keep every other byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class IniDocument {
public:
    // Throws EncodingError (with the line number) when a line is not valid GBK.
    explicit IniDocument(std::string gbkText = {});

    // Value of the first key of that name in the first section of that name (names compared
    // without regard to ASCII letter case, blanks around names and values ignored, one pair of
    // enclosing quotes removed), UTF-8; nullopt when there is none.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Sets the value, adding the key after the section's last line, or the section at the end; blanks
    // around the names are dropped as the reader drops them.
    // Throws std::invalid_argument for names or values that an ini line cannot hold.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    const std::string& text() const { return text_; }

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::size_t begin; // first byte
        std::size_t end;   // end of the content, before the line break
        std::size_t next;  // start of the next line
        Kind kind;
        std::string name;  // section or key name, UTF-8
        std::string value; // key value, UTF-8
        bool blank;
    };

    void parse();
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;
    std::string_view lineBreak() const;

    std::string text_;
    std::vector<Line> lines_;
};

} // namespace zv
