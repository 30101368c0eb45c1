// Makes and reads the enciphered values of qz.ini and config.ini:
//   hestova-cipher enc|dec <key text> <text>
// A text of "-" is read from the first line of standard input (keeps it out of the process list).
#include "crypto/string_cipher.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "enc" && mode != "dec") {
        std::cerr << "usage: hestova-cipher enc|dec <key text> <text>\n"
                     "  enc: print the cipher text of <text>; dec: print the plain text of <text>\n"
                     "  a <text> of \"-\" is read from standard input\n";
        return 2;
    }
    std::string text = argv[3];
    if (text == "-") {
        text.clear();
        std::getline(std::cin, text);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    try {
        if (mode == "enc") {
            std::cout << zv::encryptString(text, argv[2]) << '\n';
            return 0;
        }
        const auto plain = zv::decryptString(text, argv[2]);
        if (!plain) {
            std::cerr << "hestova-cipher: the text does not decipher to GBK text with this key\n";
            return 1;
        }
        std::cout << *plain << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "hestova-cipher: " << error.what() << '\n';
        return 1;
    }
}
