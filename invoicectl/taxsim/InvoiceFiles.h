// The files of an issued or previewed invoice: a JSON record and a readable rendering (UTF-8).
#pragma once

#include "taxsim/TaxSimulator.h"

#include <optional>
#include <string>

namespace taxsim {

std::string invoiceJson(const Invoice& invoice);
// The invoice of a JSON record that invoiceJson made; nothing when the text is not one.
std::optional<Invoice> invoiceFromJson(const std::string& json);
std::string invoiceRendering(const Invoice& invoice, bool preview);

} // namespace taxsim
