-- Views of the depot database buyfood (after tables.sql).

SET NAMES utf8mb4;

-- Every inbound voucher with its amounts, which foodin keeps (tables.sql).
CREATE OR REPLACE VIEW v_foodin AS
SELECT f.*,
  CASE f.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '毛重完成' WHEN 3 THEN '皮重完成'
    WHEN 4 THEN '结算完成' END AS 流程,
  CASE WHEN f.流程号 = 4 THEN '已结算' ELSE '未结算' END AS 结算类型,
  f.净重, f.水扣量2, f.纯重, f.纯重 AS 干粮净重, f.卸车费2, f.应付款, f.应付款2, f.扣整晒费1, f.扣整晒费2,
  f.实付款, f.实付款2
FROM foodin f;

-- Inbound lists: waiting for the gross weighing, waiting for the tare weighing, weighed
-- (tare weighed or settled), settled, and the reports' weighed vouchers.
CREATE OR REPLACE VIEW v_foodin_rkzj1 AS SELECT * FROM v_foodin WHERE 流程号 = 1;

CREATE OR REPLACE VIEW v_foodin_rkkj1 AS SELECT * FROM v_foodin WHERE 流程号 = 2;

CREATE OR REPLACE VIEW v_foodin_rkjs1 AS SELECT * FROM v_foodin WHERE 流程号 IN (3, 4);

CREATE OR REPLACE VIEW v_foodin_rkjs2 AS SELECT * FROM v_foodin WHERE 流程号 = 4;

CREATE OR REPLACE VIEW v_foodin_rkjs3 AS SELECT * FROM v_foodin WHERE 流程号 IN (3, 4);

CREATE OR REPLACE VIEW v_foodin_pz AS SELECT * FROM v_foodin;

-- Outbound vouchers: empty truck (tare) first, loaded truck (gross) second. 身份证 is the
-- driver's, for the lists that show an identity-card column.
CREATE OR REPLACE VIEW v_foodout AS
SELECT f.*,
  CASE f.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '皮重完成' WHEN 3 THEN '毛重完成' END AS 流程,
  f.毛重 - f.皮重 AS 净重,
  f.司机身份证 AS 身份证
FROM foodout f;

CREATE OR REPLACE VIEW v_foodout_rkkj1 AS SELECT * FROM v_foodout WHERE 流程号 = 1;

CREATE OR REPLACE VIEW v_foodout_rkzj1 AS SELECT * FROM v_foodout WHERE 流程号 = 2;

CREATE OR REPLACE VIEW v_foodout_rkjs1 AS SELECT * FROM v_foodout WHERE 流程号 = 3;

CREATE OR REPLACE VIEW v_foodout_pz AS SELECT * FROM v_foodout;

-- Outbound report rows. Outbound vouchers carry no money: the money columns the report grid
-- binds are empty. No 干粮净重 here: the reports compute it in their statements.
CREATE OR REPLACE VIEW v_foodout_stat1 AS
SELECT o.*,
  CAST(NULL AS DECIMAL(12,2)) AS 应付款,
  CAST(NULL AS DECIMAL(12,2)) AS 卸车费,
  CAST(NULL AS DECIMAL(12,2)) AS 运费补贴,
  CAST(NULL AS DECIMAL(12,2)) AS 扣整晒费,
  CAST(NULL AS DECIMAL(12,2)) AS 实付款
FROM v_foodout o
WHERE o.流程号 = 3;

-- External-purchase vouchers: gross first, tare second, no settlement.
CREATE OR REPLACE VIEW v_foodotherin AS
SELECT f.*,
  CASE f.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '毛重完成' WHEN 3 THEN '皮重完成' END AS 流程名称,
  f.毛重 - f.皮重 AS 净重
FROM foodotherin f;

CREATE OR REPLACE VIEW v_foodotherin_rkzj1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 1;

CREATE OR REPLACE VIEW v_foodotherin_rkkj1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 2;

CREATE OR REPLACE VIEW v_foodotherin_rkjs1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 3;

CREATE OR REPLACE VIEW v_foodotherin_pz AS SELECT * FROM v_foodotherin;

-- One row per active role of an active user (login check, inspector lists).
CREATE OR REPLACE VIEW v_useractor AS
SELECT u.登录名, u.姓名, u.密码, r.角色名, r.角色描述
FROM 用户表 u
JOIN 用户角色表 ur ON ur.登录名 = u.登录名
JOIN 角色表 r ON r.角色名 = ur.角色名
WHERE u.是否激活 = '1' AND r.是否激活 = '1';

-- One row per user, module and control: 权限 '1' when one of the user's active roles has it.
-- Carries no 模块描述 (the ribbon query joins it with 模块表 by unqualified names).
CREATE OR REPLACE VIEW v_user_mod AS
SELECT ur.登录名, p.模块名, p.控制编码, MAX(p.权限) AS 权限
FROM 用户表 u
JOIN 用户角色表 ur ON ur.登录名 = u.登录名
JOIN 角色表 r ON r.角色名 = ur.角色名
JOIN 角色权限表 p ON p.角色名 = r.角色名
JOIN 模块控制表 mc ON mc.模块名 = p.模块名 AND mc.控制编码 = p.控制编码
WHERE u.是否激活 = '1' AND r.是否激活 = '1'
GROUP BY ur.登录名, p.模块名, p.控制编码;

-- One row per role, module and control; 权限 can be updated through the view.
CREATE OR REPLACE VIEW v_actor_mod AS
SELECT p.角色名, m.模块父名, m.模块中文名, c.控制名, p.权限, p.模块名, p.控制编码
FROM 角色权限表 p
JOIN 角色表 r ON r.角色名 = p.角色名
JOIN 模块控制表 mc ON mc.模块名 = p.模块名 AND mc.控制编码 = p.控制编码
JOIN 模块表 m ON m.模块名 = p.模块名
JOIN 控制编码表 c ON c.控制编码 = p.控制编码;

-- The change log with the name and remark of the user who made the change.
CREATE OR REPLACE VIEW v_syslog AS
SELECT s.编号, s.分厂, s.功能描述, s.修改人, s.修改时间, s.修改内容, u.姓名, u.备注
FROM syslog s
LEFT JOIN 用户表 u ON u.登录名 = s.修改人;

-- Insert views of the transfer programs (same names on branch and server): every voucher column
-- except the local row key 流水号, which each database numbers itself.
CREATE OR REPLACE VIEW v_foodin_add AS
SELECT 分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, 水分, 容重, 等级, 杂质, 型态, 姓名,
  身份证, 地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, 样品, 水扣重, 杂扣重,
  其它扣重, 取值方式, 取值单价, 实际单价, 结算方案, 卸车费, 运费补贴, 扣整晒费, 检验员, 录入员, 毛重员,
  皮重员, 结算员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间, 是否重新毛重, 是否重新皮重, 是否重打凭证,
  是否重打结算, 是否检质修改, 是否毛重修改, 是否皮重修改, 流程号, 流程号2, 生霉, 损伤粒, 不完善粒, 互混,
  黄粒米, 整精米, 谷外糙米, 重检MAC, 空检MAC, 结算MAC, 时间戳, 发票号, 发票代码, 开票状态, f1, f2, f3,
  f4, f5, f6, f7, f8, f9, f10, flag1, flag2, flag3, 实际水分, 标准水分, 标准单价, 扣量标准, 水扣量,
  卸车费标准, flagn, 水分扣价, 出米率, 类型一, 类型二, 仓库, 货位, 出糙率, 专区, 热损伤粒
FROM foodin;

CREATE OR REPLACE VIEW v_foodout_add AS
SELECT 分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 库房, 车马标志, 车牌号, 司机姓名,
  司机身份证, 司机驾驶证, 司机电话, 目的地, 接货人, 接货人电话, 实际单价, 毛重, 皮重, 录入员,
  凭证录入时间, MAC, 皮重员, 皮重时间, 空检MAC, 毛重员, 毛重时间, 重检MAC, 流程号, flag1, f1, f5,
  是否重新毛重, 是否重新皮重, 是否重打凭证, 是否检质修改, 是否毛重修改, 是否皮重修改, 结算时间
FROM foodout;

CREATE OR REPLACE VIEW v_foodotherin_add AS
SELECT 分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 原粮类型, 来源地, 库房, 车马标志,
  车牌号, 司机姓名, 司机身份证, 司机驾驶证, 司机电话, 实际单价, 毛重, 皮重, 录入员, 凭证录入时间, MAC,
  毛重员, 毛重时间, 重检MAC, 皮重员, 皮重时间, 空检MAC, 流程号, flag1, f1, 是否重新毛重, 是否重新皮重,
  是否重打凭证, 是否检质修改, 是否毛重修改, 是否皮重修改, 结算时间
FROM foodotherin;
