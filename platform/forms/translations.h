#pragma once

namespace zv::forms {

// Makes Qt's own texts (standard buttons, file and print dialogs) Chinese: installs Qt's zh_CN
// translations on the application and sets the default locale to zh_CN. False when Qt's
// translation files are not installed (the texts stay English).
bool installChineseTranslations();

} // namespace zv::forms
