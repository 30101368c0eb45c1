#pragma once

// The outbound and external-purchase reports: a summary that totals the weighed vouchers of a period
// by the groups its boxes choose, with the dry-grain weight worked out in the statement, and a
// detail report that lists them one by one and opens their voucher detail.

#include "DetailReportWindow.h"

#include <memory>

namespace hestova::reports {

// What the two voucher kinds' reports differ in.
struct DryGrainKind {
    const char* view;
    const char* dateColumn;     // the second weighing's time
    bool orderedSummary;        // the summary is ordered by its groups
    const char* weightEnding;   // what the status line shows after the total weight
    const char* voucherDetail;  // the voucher detail window's class
    const char* voucherCaption; // and caption
};

const DryGrainKind& outboundKind();
const DryGrainKind& externalKind();

// The boxes of the outbound reports; the driver box of the detail matches part of the name.
std::vector<FilterBoxSpec> outboundBoxes(bool driverPartOfName);
// The boxes of the external-purchase reports.
std::vector<FilterBoxSpec> externalBoxes();

class DryGrainSummary : public ReportWindow {
    Q_OBJECT

public:
    DryGrainSummary(const ReportSpec& spec, const DryGrainKind& kind, QWidget* owner);

    // FilterError naming the first required box that is empty.
    virtual void ValidateFilters() = 0;
    // The groups of the last search.
    const Grouping& grouping() const { return grouping_; }

protected:
    // The detail report a row drills down into.
    virtual std::unique_ptr<DetailReportWindow> createDetail() = 0;

    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;

private:
    const DryGrainKind& kind_;
    Grouping grouping_;
};

class DryGrainDetail : public DetailReportWindow {
    Q_OBJECT

public:
    DryGrainDetail(const ReportSpec& spec, const DryGrainKind& kind, QWidget* owner);

    // FilterError naming the first required box that is empty; every state passes by default.
    virtual void ValidateFilters() {}

protected:
    // The conditions of the free-text boxes.
    virtual void appendTextBoxes(SqlText& where) const = 0;

    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;

private:
    const DryGrainKind& kind_;
};

} // namespace hestova::reports
