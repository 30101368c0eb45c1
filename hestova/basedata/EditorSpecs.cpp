/*
 * Describes each base-data and price editor as an EditorSpec: its window class, caption, table and
 * key column, the grid's columns, the edit fields (some fed by a shared list query), and for most
 * an identity list of columns. The two price editors build their fields through priceFields.
 * Everything here is a namespace-scope constant built during static initialization, in order of
 * definition, so the query strings and priceFields must stay above the specs that read them.
 */
#include "EditorSpecs.h"

namespace hestova::basedata::specs {
namespace {

// Each query selects a single column and is handed to fields as listSql.
const QString kVarieties = " select 原粮品名 from foodKind";
const QString kNatures = " select 收购性质 from BuyKind";
// Moisture and test-weight choices are sorted by 顺序, the column that Base_SF and Base_RZ expose as
// an editable field.
const QString kMoistures = " select 水分 from FoodWet order by 顺序 ";
const QString kTestWeights = " select 容重 from FoodVolume order by 顺序 ";
// foodlevel, Base_DJ's table, holds one row per variety, nature and grade, so a grade used by two
// varieties would appear twice without distinct.
const QString kGrades = " select distinct 等级 from foodlevel ";
// cartype is Base_CMBZ's table; the driver editor picks its 车马标志 from it.
const QString kVehicleKinds = " select 车马标志 from cartype";

// The price editors' fields, the grade between nature and moisture in the grade editor.
std::vector<EditorField> priceFields(bool withGrade) {
    // withGrade false gives four fields: variety, nature, moisture, price. True gives five, with
    // 等级 third, matching Base_SFRZ_Danjia's identity order followed by price.
    std::vector<EditorField> fields{{.field = "原粮品名", .listSql = kVarieties, .name = "edtYLPM"},
                                    {.field = "收购性质", .listSql = kNatures, .name = "edtSGXZ"}};
    if (withGrade)
        fields.push_back({.field = "等级", .listSql = kGrades, .name = "edtDJ"});
    fields.push_back({.field = "水分", .listSql = kMoistures, .name = "edtSF"});
    // The price is the only field here with no listSql behind it.
    fields.push_back({.field = "价格", .name = "edtSFDJ"});
    return fields;
}

} // namespace

// Both moisture bounds draw on kMoistures and are the only fields with visibleItems. Only XT and
// DJ give their variety and nature columns the second strings 品名 and 性质.
const EditorSpec Base_XT{
    .windowClass = "TfmBase_XT",
    .caption = "型态",
    .table = "stock",
    .keyColumn = "编号",
    .module = "Base_XT",
    .columns = {{"编号", ""},
                {"原粮品名", "品名"},
                {"收购性质", "性质"},
                {"型态", ""},
                {"最小水分", ""},
                {"最大水分", ""},
                {"形态描述", ""}},
    .fields = {{.field = "原粮品名", .listSql = kVarieties},
               {.field = "收购性质", .listSql = kNatures},
               {.field = "最小水分", .listSql = kMoistures, .visibleItems = 20},
               {.field = "最大水分", .listSql = kMoistures, .visibleItems = 20},
               {.field = "型态"},
               {.field = "形态描述", .label = "型态描述："}},
    .identity = {"原粮品名", "收购性质", "型态"},
};

// The grid lists the maximum test weight before the minimum, while the fields ask for the minimum
// first.
const EditorSpec Base_DJ{
    .windowClass = "TfmBase_DJ",
    .caption = "等级",
    .table = "foodlevel",
    .keyColumn = "编号",
    .module = "Base_DJ",
    .columns = {{"编号", ""},
                {"原粮品名", "品名"},
                {"收购性质", "性质"},
                {"等级", ""},
                {"最大容重", ""},
                {"最小容重", ""},
                {"等级描述", ""}},
    .fields = {{.field = "原粮品名", .listSql = kVarieties},
               {.field = "收购性质", .listSql = kNatures},
               {.field = "最小容重", .listSql = kTestWeights},
               {.field = "最大容重", .listSql = kTestWeights},
               {.field = "等级"},
               {.field = "等级描述"}},
    .identity = {"原粮品名", "收购性质", "等级"},
};

// This is the only spec that sets a minimum on a field, 0 for the weight whose label names
// kilograms.
const EditorSpec Base_CMBZ{
    .windowClass = "TfmBase_CMBZ",
    .caption = "车马标志",
    .table = "cartype",
    .keyColumn = "编码",
    .module = "Base_CMBZ",
    .columns = {{"编码", ""}, {"车马标志", ""}, {"最小重量", ""}},
    .fields = {{.field = "车马标志"}, {.field = "最小重量", .label = "最小重量（公斤）：", .minimum = 0}},
    .identity = {"车马标志"},
};

// 顺序 here is the column kTestWeights orders by.
const EditorSpec Base_RZ{
    .windowClass = "TfmBase_RZ",
    .caption = "容重",
    .table = "foodvolume",
    .keyColumn = "编号",
    .module = "Base_RZ",
    .columns = {{"编号", ""}, {"容重", ""}, {"顺序", ""}},
    .fields = {{.field = "容重"}, {.field = "顺序"}},
    .identity = {"容重"},
};

// This is the same shape as Base_RZ, for moisture; kMoistures orders by this 顺序.
const EditorSpec Base_SF{
    .windowClass = "TfmBase_SF",
    .caption = "水分",
    .table = "foodwet",
    .keyColumn = "编号",
    .module = "Base_SF",
    .columns = {{"编号", ""}, {"水分", ""}, {"顺序", ""}},
    .fields = {{.field = "水分"}, {.field = "顺序"}},
    .identity = {"水分"},
};

const EditorSpec Base_SGXZ{
    .windowClass = "TfmBase_SGXZ",
    .caption = "收购性质",
    .table = "buykind",
    .keyColumn = "编号",
    .module = "Base_SGXZ",
    .columns = {{"编号", ""}, {"收购性质", ""}},
    .fields = {{.field = "收购性质"}},
    .identity = {"收购性质"},
};

// The key column is the value itself and no identity is given. The field is the only one in the
// file marked required.
const EditorSpec Base_YLPM{
    .windowClass = "TfmBase_YLPM",
    .caption = "原粮品名",
    .table = "foodkind",
    .keyColumn = "原粮品名",
    .module = "Base_YLPM",
    .columns = {{"原粮品名", ""}},
    .fields = {{.field = "原粮品名", .required = true}},
};

// This is keyed by its only column without identity, like Base_YLPM, but its field is not
// required.
const EditorSpec Base_YLLX{
    .windowClass = "TfmBase_YLLX",
    .caption = "原粮类型",
    .table = "foodtype",
    .keyColumn = "原粮类型",
    .module = "Base_YLLX",
    .columns = {{"原粮类型", ""}},
    .fields = {{.field = "原粮类型"}},
};

// The identity holds 目的地 alone, and a refusedSaveMessage is given, as in Siji and the price
// editors.
const EditorSpec Base_MDD{
    .windowClass = "TfmBase_MDD",
    .caption = "目的地",
    .table = "目的地表",
    .keyColumn = "编号",
    .module = "Base_MDD",
    .columns = {{"编号", ""}, {"目的地", ""}, {"接货人", ""}, {"接货人电话", ""}},
    .fields = {{.field = "目的地"}, {.field = "接货人"}, {.field = "接货人电话"}},
    .refusedSaveMessage = "已经有该目的地信息，请检查！",
    .identity = {"目的地"},
};

// The identity pairs name with ID card, so two drivers sharing a name differ by card.
const EditorSpec Base_Siji{
    .windowClass = "TfmBase_Siji",
    .caption = "司机",
    .table = "司机表",
    .keyColumn = "编号",
    .module = "Base_Siji",
    .columns = {{"编号", ""},
                {"序号", ""},
                {"司机姓名", ""},
                {"司机电话", ""},
                {"司机身份证", ""},
                {"司机驾驶证", ""},
                {"车牌号", ""},
                {"车马标志", ""}},
    .fields = {{.field = "序号"},
               {.field = "司机姓名", .label = "姓名："},
               {.field = "车马标志", .listSql = kVehicleKinds},
               {.field = "司机电话"},
               {.field = "司机身份证"},
               {.field = "司机驾驶证"},
               {.field = "车牌号"}},
    .refusedSaveMessage = "已经有该司机信息，请检查！",
    .identity = {"司机姓名", "司机身份证"},
};

// This spec has empty columns and no identity, and is keyed by 公司名 rather than a number column.
const EditorSpec Base_Corp{
    .windowClass = "TfmBase_Corp",
    .caption = "公司税号",
    .table = "registercorp",
    .keyColumn = "公司名",
    .module = "Base_corp",
    .columns = {},
    .fields = {{.field = "税号"}, {.field = "公司名"}},
};

// MAC is both the key column and an insertOnly field. Two fields carry the widget names edtMAC and
// edtSX.
const EditorSpec SYS_Terminal{
    .windowClass = "TfmSYS_Terminal",
    .caption = "终端",
    .table = "终端表",
    .keyColumn = "MAC",
    .module = "Terminal",
    .columns = {{"MAC", ""}, {"描述", ""}, {"IP地址", ""}, {"区域", ""}, {"备注", ""}},
    .fields = {{.field = "MAC", .name = "edtMAC", .insertOnly = true},
               {.field = "描述", .name = "edtSX"},
               {.field = "IP地址"},
               {.field = "区域"},
               {.field = "备注"}},
    .helpArea = "",
};

// Only this spec gives sql, ordering rows by variety, nature, then moisture. Its fields follow the
// identity order, then price.
const EditorSpec Base_SF_DJ{
    .windowClass = "TfmBase_SF_DJ",
    .caption = "水分-单价",
    .table = "wetprice",
    .keyColumn = "编号",
    .module = "Base_SF_Danjia",
    .columns = {{"编号", ""},
                {"原粮品名", ""},
                {"收购性质", ""},
                {"水分", ""},
                {"价格", ""},
                {"排序", ""},
                {"时间戳", ""}},
    .fields = priceFields(false),
    .refusedSaveMessage = "已经有该水分价格，请检查！",
    .helpTopic = "水分-单价",
    .sql = "select * from wetprice\norder by 原粮品名,收购性质,水分",
    .identity = {"原粮品名", "收购性质", "水分"},
};

// priceFields(true) puts 等级 between nature and moisture, matching the four identity columns; no
// sql is given.
const EditorSpec Base_SFRZ_Danjia{
    .windowClass = "TfmBase_SFRZ_Danjia",
    .caption = "水分+等级->单价",
    .table = "wetVolumePrice",
    .keyColumn = "编号",
    .module = "Base_SFRZ_Danjia",
    .columns = {{"编号", ""},
                {"原粮品名", ""},
                {"收购性质", ""},
                {"等级", ""},
                {"水分", ""},
                {"价格", ""},
                {"排序", ""},
                {"时间戳", ""}},
    .fields = priceFields(true),
    .refusedSaveMessage = "已经有该等级水分价格，请检查！",
    .helpTopic = "水分+等级-单价",
    .identity = {"原粮品名", "收购性质", "等级", "水分"},
};

} // namespace hestova::basedata::specs
