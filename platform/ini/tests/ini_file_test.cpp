/*
 * Checks IniFile against real files in a fresh temporary folder for each test. The tests cover
 * reading by Windows ini rules, writes that change only the lines they must, batch writes that
 * match single writes, letter case and blanks in names, kept line breaks, file modes and symbolic
 * links, and the errors raised for unreadable files or bad input. Each test puts raw GBK bytes on
 * disk with writeRaw, calls IniFile and compares the exact bytes that readRaw returns, so the
 * expectations cover whole file contents rather than parsed values alone.
 */
#include "ini/ini_file.h"
#include "text/gbk.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory from mkdtemp, so tests cannot meet each other's files; TearDown
// deletes the directory with everything left in it.
class IniFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; a null
        // result fails SetUp and the test body is skipped.
        char pattern[] = "/tmp/ini_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // path_ starts absent, so tests that never call writeRaw exercise how a write creates the
        // file.
        path_ = dir_ / "qz.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps \r\n and arbitrary bytes, including invalid sequences, exactly as given.
    void writeRaw(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string readRaw() const {
        std::ifstream in(path_, std::ios::binary);
        // Returns the whole file as bytes; a missing file gives an empty string because the stream
        // fails at once.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Masks off the file-type bits, e.g. st_mode 0100600 gives 0600, so tests compare permission
    // bits only.
    unsigned mode() const {
        struct stat st {};
        ::stat(path_.c_str(), &st);
        return st.st_mode & 0777;
    }

    fs::path dir_;
    fs::path path_;
};

// Holds a comment line, blanks around a key and a value, an empty value, a quoted value, the same
// key in another letter case, a repeated section and a last line without a line break; tests turn
// it into GBK before writing it.
const char* const sample = "; 配置文件\r\n"
                           "[登录]\r\n"
                           "  Server = 192.168.1.5 \r\n"
                           "passwd=\r\n"
                           "缺省用户=\"张三\"\r\n"
                           "server=second\r\n"
                           "\r\n"
                           "[登录]\r\n"
                           "分厂=第二节\r\n"
                           "[称重器]\r\n"
                           "count=2";

TEST_F(IniFileTest, ReadsWithWindowsSemantics) {
    writeRaw(utf8ToGbk(sample));
    const IniFile ini(path_);
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"登录", "server", "192.168.1.5"}, // first key wins, blanks trimmed, letter case ignored
        {"登录", "SERVER", "192.168.1.5"},
        {"登录", "passwd", ""},       // present but empty: empty, not the default
        {"登录", "缺省用户", "张三"}, // enclosing quotes removed
        {"登录", "分厂", "default"},  // only the first [登录] counts
        {"称重器", "COUNT", "2"},     // last line without a line break
        {"称重器", "current", "default"},
        {"短信", "port", "default"},
        {"配置文件", "x", "default"}, // comments are not sections
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;

    // A file that does not exist is not an error when reading: the default comes back.
    EXPECT_EQ(IniFile(dir_ / "missing.ini").readString("登录", "server", "本机"), "本机");
}

// A rewritten line keeps its key text and leading blanks ("  Server =") and replaces everything
// after '='. A new key goes after the last non-blank line of the first matching section, before
// its blank line. A new section is appended at the end, and the missing final line break is added
// first.
TEST_F(IniFileTest, WritingChangesOnlyWhatItMust) {
    writeRaw(utf8ToGbk(sample));
    IniFile ini(path_);
    ini.writeString("登录", "SERVER", "10.0.0.1");
    // Only the first '=' separates the key, so "abc=" is stored and read back whole.
    ini.writeString("登录", "passwd", "abc=");
    ini.writeString("称重器", "current", "1");
    ini.writeString("短信", "端口", "COM3");
    ini.writeString("登录", "新键", "值");

    const std::string expected = "; 配置文件\r\n"
                                 "[登录]\r\n"
                                 "  Server =10.0.0.1\r\n"
                                 "passwd=abc=\r\n"
                                 "缺省用户=\"张三\"\r\n"
                                 "server=second\r\n"
                                 "新键=值\r\n"
                                 "\r\n"
                                 "[登录]\r\n"
                                 "分厂=第二节\r\n"
                                 "[称重器]\r\n"
                                 "count=2\r\n"
                                 "current=1\r\n"
                                 "[短信]\r\n"
                                 "端口=COM3\r\n";
    EXPECT_EQ(readRaw(), utf8ToGbk(expected));
    EXPECT_EQ(ini.readString("登录", "passwd", ""), "abc=");
}

// Writes each key with its own IniFile, then the same list through writeStrings on the same
// starting file, and requires identical bytes; the list holds a key in another letter case, an
// empty value and a repeated key whose later value must win.
TEST_F(IniFileTest, SeveralKeysAtOnceAsOneWriteEach) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"SERVER", "10.0.0.1"}, {"新键", "值"}, {"passwd", ""}, {"新键", "后值"}};
    writeRaw(utf8ToGbk(sample));
    for (const auto& [key, value] : values)
        IniFile(path_).writeString("登录", key, value);
    const std::string oneByOne = readRaw();

    writeRaw(utf8ToGbk(sample));
    IniFile(path_).writeStrings("登录", values);
    EXPECT_EQ(readRaw(), oneByOne);

    // A value that cannot be written leaves the file as it was, the keys before it included.
    EXPECT_THROW(IniFile(path_).writeStrings("登录", {{"a", "1"}, {"b", "\xf0\x9f\x98\x80"}}), EncodingError);
    EXPECT_EQ(readRaw(), oneByOne);
}

// The second write updates the existing line rather than adding one, and the stored name keeps the
// spelling of the first write.
TEST_F(IniFileTest, OneKeyWhateverTheLetterCase) {
    IniFile ini(path_);
    ini.writeString("登录", "Server", "first");
    ini.writeString("登录", "server", "second");
    EXPECT_EQ(ini.readString("登录", "server", ""), "second");
    EXPECT_EQ(ini.readString("登录", "Server", ""), "second");
    EXPECT_EQ(readRaw(), utf8ToGbk("[登录]\r\nServer=second\r\n"));
}

// All four pairs differ only in spaces or tabs around the names, so every write hits one line: the
// last value, 4, is read back through every spelling, and the file holds the trimmed names once.
TEST_F(IniFileTest, BlanksAroundNamesAreIgnoredWhenWritingAsWhenReading) {
    IniFile ini(path_);
    const std::pair<const char*, const char*> names[] = {
        {"登录", "server"}, {" 登录", "server "}, {"登录\t", " server"}, {" 登录 ", "\tserver\t"}};
    int n = 0;
    for (const auto& [section, key] : names)
        ini.writeString(section, key, std::to_string(++n));
    for (const auto& [section, key] : names)
        EXPECT_EQ(ini.readString(section, key, ""), "4") << '"' << section << "\" \"" << key << '"';
    EXPECT_EQ(readRaw(), utf8ToGbk("[登录]\r\nserver=4\r\n"));
}

// The new line also ends in a bare \n, and "A" finds [a], so z=3 goes before the blank line that
// ends that section.
TEST_F(IniFileTest, KeepsTheFilesLineBreaks) {
    writeRaw("[a]\nx=1\n\n[b]\ny=2\n");
    IniFile(path_).writeString("A", "z", "3");
    EXPECT_EQ(readRaw(), "[a]\nx=1\nz=3\n\n[b]\ny=2\n");
}

// 0600 has no group or other bits, so the usual umask values leave the created mode at exactly
// 0600.
TEST_F(IniFileTest, CreatesFilesWithTheAskedModeAndKeepsExistingModes) {
    IniFile(path_, IniFile::privatePermissions).writeString("登录", "passwd", "x");
    EXPECT_EQ(mode(), 0600u);

    // After the mode is changed to 0640, a rewrite with privatePermissions still finds 0640.
    fs::permissions(path_, fs::perms(0640));
    IniFile(path_, IniFile::privatePermissions).writeString("登录", "passwd", "y");
    EXPECT_EQ(mode(), 0640u);

    // Through a symbolic link the file it names is changed.
    const fs::path link = dir_ / "link.ini";
    // Writing through the link must update its target and leave the link a link, not replace it
    // with a regular file.
    fs::create_symlink(path_, link);
    IniFile(link).writeString("登录", "passwd", "z");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(IniFile(path_).readString("登录", "passwd", ""), "z");
    // The count of 2 is qz.ini and link.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2); // no temp files left
}

TEST_F(IniFileTest, ReportsFailuresInsteadOfLosingData) {
    // A write into a folder that does not exist must throw IniError and not fail silently.
    EXPECT_THROW(IniFile(dir_ / "no-such-dir" / "qz.ini").writeString("a", "b", "c"), IniError);

    // What the user is told names the file and the reason.
    using namespace std::string_literals;
    const struct {
        std::optional<std::string> bytes; // none: a folder in the file's place
        const char* reason;
    } unreadable[] = {
        {"[a]\r\nb=\xff\xff\r\n", "第2行不是GBK编码的文本"},
        {"[安全]\nSealKey=钥\n", "第2行不是GBK编码的文本"}, // saved as UTF-8
        {"\x81\x7f\x80\xff\x00\x01\x00\xfe"s, "第1行不是GBK编码的文本"},
        {std::nullopt, "它不是文件"},
    };
    // Each case puts its bytes, or a folder when bytes is empty, in place of path_. It then
    // expects readString to throw IniError whose text begins with the prefix naming the file and
    // contains the case's reason.
    for (const auto& c : unreadable) {
        // remove_all clears both a file and a folder left by the previous case.
        fs::remove_all(path_);
        if (c.bytes)
            writeRaw(*c.bytes);
        else
            fs::create_directory(path_);
        try {
            IniFile(path_).readString("a", "b", "");
            // Reached only when readString did not throw.
            ADD_FAILURE() << "read " << c.reason;
        } catch (const IniError& error) {
            const std::string text = error.what();
            // rfind from position 0 can match only at the start, so this checks that the message
            // begins with the prefix and the path.
            EXPECT_EQ(text.rfind("无法读取配置文件“" + path_.string() + "”：", 0), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
    fs::remove_all(path_);

    // A file holding only a header; each call below must throw before touching it, which the byte
    // comparison at the end checks.
    writeRaw("[a]\r\n");
    IniFile ini(path_);
    EXPECT_THROW(ini.writeString("a", "b", "two\nlines"), std::invalid_argument);
    // A '=' in a key or a ']' in a section name is rejected with invalid_argument, as a line break
    // is.
    EXPECT_THROW(ini.writeString("a", "b=c", "v"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a]", "b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a", "b", "\xf0\x9f\x98\x80"), EncodingError);
    EXPECT_EQ(readRaw(), "[a]\r\n");
}

} // namespace
} // namespace zv
