-- Every view column and statement shape that the program's windows use must exist and be
-- unambiguous: each statement below fails the check with the database's error when it does not.
-- LIMIT 0 keeps the output empty.

SET NAMES utf8mb4;

-- Voucher browser and inbound detail report: the full select list, both pricing modes.
SELECT 流程, 流水号, 分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, 水分, 容重, 等级, 杂质, 型态,
  姓名, 身份证, 地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, 样品, 水扣重, 杂扣重,
  其它扣重, 取值方式, 取值单价, 实际单价, 结算方案, 运费补贴, 检验员, 录入员, 毛重员, 皮重员, 结算员,
  凭证录入时间, 毛重时间, 皮重时间, 结算时间, 是否重新毛重, 是否重新皮重, 是否重打凭证, 是否重打结算,
  是否检质修改, 是否毛重修改, 是否皮重修改, 流程号, 流程号2, 生霉, 损伤粒, 不完善粒, 互混, 黄粒米, 整精米,
  谷外糙米, 重检MAC, 空检MAC, 结算MAC, 时间戳, 发票号, 发票代码, 开票状态, f1, f2, f3, f4, f5, f6, f7, f8,
  f9, f10, flag1, flag2, flag3, 实际水分, 标准水分, 标准单价, 扣量标准, 卸车费标准, flagn, 水分扣价, 净重,
  纯重, 卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重, 扣整晒费2 as 扣整晒费, 应付款2 as 应付款,
  实付款2 as 实付款
FROM v_foodin_pz WHERE 凭证录入时间 >= '2012-1-1' ORDER BY 凭证号 DESC LIMIT 0;

SELECT 结算类型, 流水号, 分厂, 凭证号, 净重, 纯重, 应付款, 卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重,
  扣整晒费1 as 扣整晒费, 实付款
FROM v_foodin_rkjs3 LIMIT 0;

SELECT sum(净重) as 净重, sum(应付款2) as 应付款, sum(卸车费2) as 卸车费, sum(扣整晒费2) as 扣整晒费,
  sum(实付款2) as 实付款
FROM v_foodin_pz LIMIT 0;

-- Inbound summary and distribution reports: grouped, with the per-voucher factors unaggregated.
SELECT 结算类型, 分厂, 县, 乡, 原粮品名, 收购性质, 水分, 容重, 型态, 等级, count(*) as 车数, sum(净重) as 净重,
  sum(干粮净重) as 干粮净重,
  round((100-(sum(干粮净重) /sum(净重))*100)/扣量标准 + 标准水分,3) as 平均水分,
  sum(应付款) as 应付款, sum(卸车费2) as 卸车费, sum(运费补贴) as 运费补贴, sum(扣整晒费1) as 扣整晒费,
  sum(实付款) as 实付款, sum(水扣量2) as 水扣量, sum(掺杂扣重) as 掺杂扣重, sum(应付款2), sum(扣整晒费2),
  sum(实付款2)
FROM v_foodin_rkjs3
WHERE 皮重时间>= '2012-1-1' and 皮重时间< adddate('2030-1-1',1) and 结算类型='已结算' and 开票状态=1
GROUP BY 结算类型, 分厂, 县, 乡, 原粮品名, 收购性质, 水分, 容重, 型态, 等级 LIMIT 0;

SELECT left(date(结算时间),7) as 时间, count(*) as 车数 FROM v_foodin_rkjs2
GROUP BY left(date(结算时间),7) ORDER BY 时间 LIMIT 0;

-- Day report grid and price deviation report.
SELECT 等级, 水分, 水分-实际水分 as 让水, 扣量标准, 水分扣价, 实际单价/1000 as 实际单价, 标准单价,
  count(*) as 车数, sum(净重) as 净重
FROM v_foodin_rkjs2
GROUP BY 等级, 水分, 水分-实际水分, 扣量标准, 水分扣价, 实际单价, 标准单价 ORDER BY 等级, 水分 LIMIT 0;

SELECT date_format(max(皮重时间), '%Y-%m-%d %H:%i:%s') as mtime FROM v_foodin_rkjs3 LIMIT 0;

SELECT sum(净重) as 净重, sum(应付款) as 应付款, sum(卸车费) as 卸车费, sum(实付款) as 实付款,
  sum(净重*(实际单价-取值单价)/1000.0) as 多付款, sum(扣整晒费)
FROM v_foodin_rkjs3 LIMIT 0;

-- Tare weighing, settlement, settlement voucher, invoices.
SELECT 卸车费标准, 标准水分, 扣量标准, 标准单价, (水分-标准水分)*扣量标准/100 as aa,
  (水分-标准水分)*水分扣价/100 as kzsf
FROM v_foodin LIMIT 0;

SELECT 分厂, 凭证号, 姓名, 身份证, 收购性质, 原粮品名, 地址, 实际单价, 等级, 水分, 杂质, 容重, 毛重, 皮重, 净重,
  掺杂扣重, 运费补贴, 水分扣价, 卸车费2, 标准水分, 卸车费标准, 扣量标准, 水扣量2, 标准单价, 应付款, 应付款2,
  扣整晒费1, 扣整晒费2, 实付款, 实付款2, 是否重打结算, 检验员, 毛重员, 皮重员, 结算员, 县, 乡, 车马标志,
  车牌号, 检验单号, 录入员, 发票号, 发票代码, 干粮净重, 皮重时间, 凭证录入时间, 毛重时间, 结算时间
FROM v_foodin_rkjs1 LIMIT 0;

SELECT * FROM v_foodin WHERE (流程号=3 or (流程号=4 and 开票状态=1) ) and 分厂= 'x' LIMIT 0;

SELECT 打印字符串, 打印人, 打印时间, 描述 FROM foodin_verify a, 终端表 b
WHERE a.分厂='x' and a.mac=b.mac and 类型 like '凭证%' and 凭证号=1 ORDER BY 打印时间 DESC LIMIT 0;

-- Step lists and the seal's step fields.
SELECT 凭证号, 凭证录入时间, 毛重, 毛重时间, 皮重, 皮重时间, 实付款, 结算时间, 是否重新毛重 FROM v_foodin_rkzj1 LIMIT 0;
SELECT 凭证号, 是否重新皮重, 毛重, 实际单价, 姓名, 身份证, 县, 乡 FROM v_foodin_rkkj1 LIMIT 0;
SELECT 凭证号, 凭证录入时间, 毛重, 毛重时间, 皮重, 皮重时间 FROM v_foodOtherin_RKZJ1 LIMIT 0;
SELECT 凭证号, 是否重新皮重, 来源地 FROM v_foodOtherin_RKKJ1 LIMIT 0;
SELECT 凭证号, 是否重新皮重, 目的地, 接货人, 司机姓名, 司机驾驶证 FROM v_foodOut_RKKJ1 LIMIT 0;
SELECT 凭证号, 是否重新毛重, 皮重 FROM v_foodOut_RKZJ1 LIMIT 0;

-- Outbound and external-purchase browsers, reports, upload form and day reports.
SELECT 分厂, 流程, 凭证号, f5, 司机姓名, 司机身份证, 车牌号, 目的地, 接货人, 原粮品名, 收购性质, 净重, 毛重, 皮重,
  型态, 水分, 车马标志, 皮重时间, 毛重时间, 皮重员, 毛重员, 是否检质修改, 是否毛重修改, 是否皮重修改,
  是否重新毛重, 是否重新皮重, 是否重打凭证
FROM v_foodout_pz WHERE (凭证号=1 or f5=1 ) LIMIT 0;

SELECT 分厂, 流程名称, 凭证号, 原粮类型, 原粮品名, 收购性质, 来源地, 车牌号, 净重, 毛重, 皮重, 司机姓名,
  司机身份证, 司机驾驶证, 型态, 水分, 车马标志, 司机电话, 皮重时间, 毛重时间, 皮重员, 毛重员, 是否检质修改,
  是否毛重修改, 是否皮重修改, 是否重新皮重, 是否重新毛重, 是否重打凭证
FROM v_foodOtherin_PZ LIMIT 0;

SELECT 分厂, 目的地, 司机姓名, 原粮品名, 收购性质, 水分, 容重, 型态, 等级, count(*) as 车数, sum(净重) as 净重,
  round(sum(净重*(1-(case when 水分- 14 <0 then 0 else 水分-14 end )*1.2/100)),0) as 干粮净重
FROM v_foodout_stat1 WHERE 毛重时间>= '2012-1-1' GROUP BY 分厂, 目的地, 司机姓名, 原粮品名, 收购性质, 水分,
  容重, 型态, 等级 LIMIT 0;

SELECT *, round(净重*(1-(case when 水分- 14 <0 then 0 else 水分-14 end )*1.2/100),0) as 干粮净重
FROM v_foodout_stat1 WHERE 皮重时间>= '2012-1-1' LIMIT 0;

SELECT 分厂, 凭证号, f5, 司机姓名, 目的地, 原粮品名, 收购性质, 水分, 净重, 容重, 型态, 等级, 杂质, 毛重, 皮重,
  身份证, 应付款, 卸车费, 运费补贴, 实际单价, 扣整晒费, 实付款, 皮重时间, 毛重时间
FROM v_foodout_stat1 LIMIT 0;

SELECT *, round(净重*(1-(case when 水分- 14 <0 then 0 else 水分-14 end )*1.2/100),0) as 干粮净重
FROM v_foodotherin_rkjs1 WHERE 皮重时间>= '2012-1-1' and 司机姓名 like'%x%' LIMIT 0;

SELECT 分厂, 原粮品名, 原粮类型, 来源地, 车牌号, count(*) as 车数, sum(净重) as 净重 FROM v_foodotherin_rkjs1
GROUP BY 分厂, 原粮品名, 原粮类型, 来源地, 车牌号 LIMIT 0;

SELECT 分厂, 结算类型, 凭证号, 姓名, 县, 乡, 原粮品名, 收购性质, 水分, 容重, 实际单价, 净重, 毛重, 皮重, 掺杂扣重,
  应付款, 卸车费, 实付款
FROM v_foodin_rkjs3 LIMIT 0;

SELECT 分厂, 凭证号, 司机姓名, 目的地, 原粮品名, 收购性质, 水分, 容重, 净重, 毛重, 皮重, 身份证 FROM v_foodout_rkjs1 LIMIT 0;

SELECT 分厂, 凭证号, 收购性质, 原粮品名, 原粮类型, 来源地, 车牌号, 毛重, 皮重, 净重, 司机姓名, 司机身份证,
  司机驾驶证, 司机电话
FROM v_foodotherin_rkjs1 LIMIT 0;

SELECT count(*) FROM foodin where f1<>'已上传' or f1 is null LIMIT 0;

-- Voucher detail windows.
SELECT * FROM v_foodout WHERE 分厂='x' and 凭证号=1 LIMIT 0;
SELECT * FROM v_foodotherin WHERE 分厂='x' and 凭证号=1 LIMIT 0;

-- Login, inspector list, rights, ribbon, change log.
SELECT * FROM v_useractor WHERE 登录名='11' and  密码='x' LIMIT 0;
SELECT 姓名 FROM v_useractor WHERE 角色描述 ='化验员' LIMIT 0;
SELECT distinct 控制编码 FROM v_user_mod WHERE 登录名='11' and 权限='1' and 模块名='Luru' LIMIT 0;
SELECT 模块名 FROM 模块表 WHERE 模块名 not in ( select distinct 模块名 from v_user_mod where 登录名='11' and 权限='1') LIMIT 0;
SELECT distinct 模块描述 FROM 模块表 WHERE 模块描述 not in  ( select distinct 模块描述 from v_user_mod a, 模块表 b
  where  a.模块名=b.模块名 and 登录名='11' and 权限='1') LIMIT 0;
SELECT * FROM v_actor_mod WHERE 角色名='101' ORDER BY 模块父名, 控制名, 模块中文名 LIMIT 0;
SELECT 编号, 修改人, 姓名, 功能描述, 修改时间, 修改内容, 备注 FROM v_syslog WHERE 功能描述='系统设置' ORDER BY 编号 DESC LIMIT 0;
SELECT * FROM v_syslog WHERE 功能描述='水分单价' and 修改时间>='2012-1-1' and 修改时间< adddate('2030-1-1',1) LIMIT 0;

-- Lookups under the spellings the windows use.
SELECT 原粮品名 FROM foodKind LIMIT 0;
SELECT 收购性质 FROM BuyKind LIMIT 0;
SELECT 水分 FROM FoodWet ORDER BY 顺序 LIMIT 0;
SELECT 容重 FROM FoodVolume ORDER BY 顺序 LIMIT 0;
SELECT 原粮类型 FROM foodType LIMIT 0;
SELECT 价格 FROM wetPrice WHERE 原粮品名='玉米' and 收购性质='议价' and 水分 = 14 LIMIT 0;
SELECT 价格 FROM wetVolumePrice WHERE 原粮品名='玉米' and 收购性质='议价' and 水分 = 14 and 等级='一等' LIMIT 0;
SELECT * FROM accountgroup WHERE 编号=1 and accountid= 1 LIMIT 0;
SELECT accountid, accountname FROM accountcondition LIMIT 0;
SELECT comport FROM comsetting WHERE comid=1004 LIMIT 0;

-- Columns the views must not carry: the statements above select their own 干粮净重 from the
-- outbound and external views, and the ribbon query joins v_user_mod with 模块表 unqualified.
SELECT table_name, column_name, 'must not be a view column'
FROM information_schema.columns
WHERE table_schema = DATABASE()
  AND ((table_name IN ('v_foodout_stat1', 'v_foodotherin_rkjs1') AND column_name = '干粮净重')
    OR (table_name = 'v_user_mod' AND column_name IN ('模块描述', '编号', '备注', '是否激活', '排序')));
