// Result codes of the control's commands. 0 is success; other values below 256, 259 to 263, 275 and
// 276 are failure codes of the tax invoicing software.
#pragma once

namespace invoice {

enum ResultCode : int {
    kSuccess = 0,
    kNoPeer = 256,            // tax invoicing software absent or not genuine
    kBusy = 257,              // a print is running
    kTimeOut = 258,           // no answer within the polls
    kBadItems = 264,          // an item's amount disagrees, or more items than the block holds
    kEmptyInput = 265,        // empty request, or an item without a name
    kNotWellFormed = 266,     // request XML cannot be parsed
    kVersionTooLong = 267,    // Version over 15 bytes
    kBadInvoiceType = 268,    // InvType not 1 or 2
    kBuyerNameTooLong = 269,  // PayClient Name over 200 bytes
    kBadReversedCode = 270,   // fadeInv InvCode over 20 bytes
    kBadReversedNumber = 271, // fadeInv InvNo over 8 bytes
    kItemNameTooLong = 272,   // Item name over 20 bytes
    kNoItems = 273,           // no Item
    kBadTotal = 274,          // the items' amounts do not add up to more than 0
    kNoReversedNumber = 277,  // a reversal without the reversed invoice's number
};

} // namespace invoice
