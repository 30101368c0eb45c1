/*
 * Narrows interface text to the ANSI code page, stopping at the first zero character, and widens
 * engine text back with the same code page.
 */
#include "control/AnsiText.h"

#include "xml/XmlEncoding.h"

namespace quillary {

std::string toAnsi(std::u16string_view text) {
    return xml::WideToMultiByte(text.substr(0, text.find(u'\0')), xml::GetACP(), nullptr);
}

std::u16string fromAnsi(std::string_view text) {
    return xml::MultiByteToWide(text, xml::GetACP());
}

} // namespace quillary
