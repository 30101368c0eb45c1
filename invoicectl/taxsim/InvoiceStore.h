// The output folder of the tax software stand-in: its current invoice ("current": code and number),
// every issued invoice as <code>-<number>.json with its rendering <code>-<number>.txt, and the last
// preview (preview.json, preview.txt). A file is complete on disk before the command that made it
// is answered, and an invoice's files are never written over. One stand-in at a time keeps a folder.
#pragma once

#include "taxsim/TaxSimulator.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace taxsim {

class InvoiceStore {
public:
    // Makes the folder and takes it; throws std::runtime_error when it cannot, or when another
    // stand-in keeps it.
    explicit InvoiceStore(std::filesystem::path folder);
    ~InvoiceStore();
    InvoiceStore(const InvoiceStore&) = delete;
    InvoiceStore& operator=(const InvoiceStore&) = delete;

    // The saved current invoice: code and number.
    std::optional<std::pair<std::string, std::string>> current() const;
    bool saveCurrent(const std::string& code, const std::string& number) const;

    // Every issued invoice the folder keeps.
    std::vector<Invoice> issued() const;
    // True when the folder keeps files of that invoice.
    bool holds(const std::string& code, const std::string& number) const;
    // Writes the invoice's files; false when they exist already or cannot be written.
    bool keepIssued(const Invoice& invoice) const;
    bool keepPreview(const Invoice& invoice) const;

    // The rendering of an issued invoice (preview: of the last preview).
    std::filesystem::path renderingOf(const Invoice& invoice, bool preview) const;

private:
    std::filesystem::path fileOf(const std::string& code, const std::string& number,
                                 const char* extension) const;

    std::filesystem::path folder_;
    int lock_ = -1;
};

} // namespace taxsim
