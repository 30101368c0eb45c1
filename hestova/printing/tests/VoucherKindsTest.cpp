/*
 * Checks the step-kind table. For each known kind it checks the view, the verify type, the time
 * column and the template chosen by nature and reprint. Kinds 1 to 3 use the foodin views, 7 to 9
 * the foodout views and 11 to 13 the foodotherin views, and any other number has no entry. Each
 * verify type goes with one time column: 凭证质检 with 凭证录入时间, 凭证重检 with 毛重时间 and 凭证空检 with 皮重时间,
 * whatever step digit the kind has.
 */
#include "VoucherKinds.h"

#include <gtest/gtest.h>

namespace hestova {
namespace {

TEST(VoucherKindsTest, TemplateByKindNatureAndReprint) {
    struct Case {
        int kind;
        const char* view;
        const char* verifyType;
        const char* timeColumn;
        const char* ordinary; // first print, any nature but the state reserve
        const char* reserve;
        const char* reprintOrdinary;
        const char* reprintReserve;
    };
    // Template names end in a nature digit and then a step digit: 国家临时存储 takes 1 and any other
    // nature takes 2. A reprint changes only the 凭证空检 kinds, whose step digit becomes 32, so kind
    // 3 goes from …23 to …232 and kind 8 from out…22 to out…232; every other kind reprints with
    // its first-print template.
    const Case cases[] = {
        {1, "v_foodin_rkzj1", "凭证质检", "凭证录入时间", "检质检斤凭证21.fr3", "检质检斤凭证11.fr3",
         "检质检斤凭证21.fr3", "检质检斤凭证11.fr3"},
        {2, "v_foodin_rkkj1", "凭证重检", "毛重时间", "检质检斤凭证22.fr3", "检质检斤凭证12.fr3",
         "检质检斤凭证22.fr3", "检质检斤凭证12.fr3"},
        {3, "v_foodin_rkjs1", "凭证空检", "皮重时间", "检质检斤凭证23.fr3", "检质检斤凭证13.fr3",
         "检质检斤凭证232.fr3", "检质检斤凭证132.fr3"},
        {7, "v_foodout_rkkj1", "凭证质检", "凭证录入时间", "out检质检斤凭证21.fr3", "out检质检斤凭证11.fr3",
         "out检质检斤凭证21.fr3", "out检质检斤凭证11.fr3"},
        {8, "v_foodout_rkzj1", "凭证空检", "皮重时间", "out检质检斤凭证22.fr3", "out检质检斤凭证12.fr3",
         "out检质检斤凭证232.fr3", "out检质检斤凭证132.fr3"},
        {9, "v_foodout_rkjs1", "凭证重检", "毛重时间", "out检质检斤凭证23.fr3", "out检质检斤凭证13.fr3",
         "out检质检斤凭证23.fr3", "out检质检斤凭证13.fr3"},
        {11, "v_foodotherin_rkzj1", "凭证质检", "凭证录入时间", "other检质检斤凭证21.fr3",
         "other检质检斤凭证11.fr3", "other检质检斤凭证21.fr3", "other检质检斤凭证11.fr3"},
        {12, "v_foodotherin_rkkj1", "凭证重检", "毛重时间", "other检质检斤凭证22.fr3",
         "other检质检斤凭证12.fr3", "other检质检斤凭证22.fr3", "other检质检斤凭证12.fr3"},
        {13, "v_foodotherin_rkjs1", "凭证空检", "皮重时间", "other检质检斤凭证23.fr3",
         "other检质检斤凭证13.fr3", "other检质检斤凭证232.fr3", "other检质检斤凭证132.fr3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const StepKind* step = findStepKind(c.kind);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->view, c.view);
        EXPECT_EQ(step->verifyType, c.verifyType);
        EXPECT_EQ(step->timeColumn, c.timeColumn);
        EXPECT_EQ(stepTemplate(*step, "议价", false), c.ordinary);
        // An empty nature is treated like any non-reserve nature.
        EXPECT_EQ(stepTemplate(*step, "", false), c.ordinary);
        EXPECT_EQ(stepTemplate(*step, "国家临时存储", false), c.reserve);
        EXPECT_EQ(stepTemplate(*step, "议价", true), c.reprintOrdinary);
        EXPECT_EQ(stepTemplate(*step, "国家临时存储", true), c.reprintReserve);
    }
    // Numbers in the gaps between the three ranges, below them and far above them all give
    // nullptr.
    for (int kind : {0, 4, 5, 6, 10, 14, -1, 100})
        EXPECT_EQ(findStepKind(kind), nullptr) << kind;

    // flowTables goes from a kind's flow to that flow's table names; one name per flow is checked
    // here.
    EXPECT_EQ(flowTables(findStepKind(2)->flow).verifyTable, "foodin_verify");
    EXPECT_EQ(flowTables(findStepKind(8)->flow).table, "foodout");
    EXPECT_EQ(flowTables(findStepKind(13)->flow).baseView, "v_foodotherin");
}

} // namespace
} // namespace hestova
