// The files of an issued or previewed invoice: a JSON record and a readable rendering (UTF-8).
#pragma once

#include "taxsim/TaxSimulator.h"

#include <string>

namespace taxsim {

std::string invoiceJson(const Invoice& invoice);
std::string invoiceRendering(const Invoice& invoice, bool preview);

} // namespace taxsim
