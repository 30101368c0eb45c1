-- A small demo depot (after seed.sql): the branch 东山粮库, base data, price tables and a few
-- vouchers at different steps. Rows that exist are kept, so it can be loaded again.
-- User "11" also gets the roles 化验员 and 结算员 here, so that the demo administrator appears in
-- the inspector list and can hand a weighed truck to the settlement.

SET NAMES utf8mb4;

INSERT IGNORE INTO registercorp (公司名, 税号) VALUES ('东山粮库', '91370000MA3DEMO001');

INSERT IGNORE INTO 终端表 (MAC, IP地址, 描述, 区域, 备注) VALUES
  ('02:00:00:00:00:01', '127.0.0.1', 'demo-scale', '一号磅房', '演示终端');

INSERT IGNORE INTO foodkind (原粮品名) VALUES ('玉米'), ('小麦'), ('稻谷');

INSERT IGNORE INTO buykind (收购性质) VALUES ('议价'), ('国家临时存储'), ('最低收购价');

INSERT IGNORE INTO foodwet (水分, 顺序) VALUES
  (12.0, 1), (12.5, 2), (13.0, 3), (13.5, 4), (14.0, 5), (14.5, 6), (15.0, 7), (15.5, 8),
  (16.0, 9), (16.5, 10), (17.0, 11), (17.5, 12), (18.0, 13), (19.0, 14), (20.0, 15), (22.0, 16),
  (25.0, 17), (30.0, 18);

INSERT IGNORE INTO foodvolume (容重, 顺序) VALUES
  (620, 1), (640, 2), (660, 3), (680, 4), (690, 5), (700, 6), (710, 7), (720, 8), (740, 9),
  (760, 10), (780, 11), (800, 12);

INSERT IGNORE INTO cartype (车马标志, 最小重量) VALUES
  ('大货车', 5000), ('小货车', 1500), ('拖拉机', 800), ('三轮车', 300);

-- Counties and townships by their names: the windows add 县 and 乡 (东山县城关乡).
INSERT IGNORE INTO area (县, 乡) VALUES
  ('东山', '城关'), ('东山', '河口'), ('西岭', '石桥');

INSERT IGNORE INTO stock (编号, 原粮品名, 收购性质, 型态, 最小水分, 最大水分, 形态描述) VALUES
  (1, '玉米', '议价', '干粮', 0.0, 14.0, '水分不超过14%'),
  (2, '玉米', '议价', '半干粮', 14.1, 20.0, '水分14.1%至20%'),
  (3, '玉米', '议价', '潮粮', 20.1, 40.0, '水分超过20%'),
  (4, '玉米', '国家临时存储', '干粮', 0.0, 14.0, '水分不超过14%'),
  (5, '玉米', '国家临时存储', '潮粮', 14.1, 40.0, '水分超过14%'),
  (6, '小麦', '最低收购价', '干粮', 0.0, 12.5, '水分不超过12.5%'),
  (7, '小麦', '最低收购价', '潮粮', 12.6, 30.0, '水分超过12.5%');

INSERT IGNORE INTO foodlevel (编号, 原粮品名, 收购性质, 等级, 最大容重, 最小容重, 等级描述) VALUES
  (1, '玉米', '议价', '一等', 999.0, 720.0, '容重720及以上'),
  (2, '玉米', '议价', '二等', 719.9, 690.0, '容重690至719'),
  (3, '玉米', '议价', '三等', 689.9, 660.0, '容重660至689'),
  (4, '玉米', '议价', '等外', 659.9, 0.0, '容重660以下'),
  (5, '玉米', '国家临时存储', '一等', 999.0, 720.0, '容重720及以上'),
  (6, '玉米', '国家临时存储', '二等', 719.9, 690.0, '容重690至719'),
  (7, '玉米', '国家临时存储', '三等', 689.9, 0.0, '容重690以下'),
  (8, '小麦', '最低收购价', '一等', 999.0, 790.0, '容重790及以上'),
  (9, '小麦', '最低收购价', '二等', 789.9, 0.0, '容重790以下');

-- Prices per tonne: 1220 at the standard moisture of 14, 24 more for each point below it.
INSERT IGNORE INTO wetprice (原粮品名, 收购性质, 水分, 价格, 排序)
SELECT k.原粮品名, k.收购性质, w.水分, 1220 + (14 - w.水分) * 24, w.顺序
FROM foodwet w
CROSS JOIN (SELECT '玉米' AS 原粮品名, '议价' AS 收购性质
            UNION ALL SELECT '玉米', '国家临时存储') k;

INSERT IGNORE INTO wetVolumePrice (原粮品名, 收购性质, 水分, 等级, 价格, 排序)
SELECT g.原粮品名, g.收购性质, w.水分, g.等级,
  1220 + (14 - w.水分) * 24 + CASE g.等级 WHEN '一等' THEN 20 WHEN '二等' THEN 0 ELSE -20 END,
  w.顺序
FROM foodwet w
CROSS JOIN foodlevel g
WHERE g.原粮品名 = '玉米';

INSERT IGNORE INTO 司机表 (序号, 司机姓名, 司机电话, 司机身份证, 司机驾驶证, 车牌号, 车马标志) VALUES
  ('01', '王建国', '13800000001', '370100198001010011', '370100198001010011', '鲁A12345', '大货车');

INSERT IGNORE INTO 目的地表 (目的地, 接货人, 接货人电话) VALUES ('城西中心库', '李明', '13800000002');

INSERT IGNORE INTO accountcondition (accountid, accountname) VALUES
  (1, '按标准水分扣量'), (2, '扣除卸车费');
INSERT IGNORE INTO accountplan (编号, 结算方案, 原粮品名, 收购性质, 等级) VALUES
  (1, '玉米议价结算', '玉米', '议价', '二等');
INSERT IGNORE INTO AccountGroup (编号, AccountID) VALUES (1, 1), (1, 2);

INSERT IGNORE INTO 角色表 (角色名, 角色描述, 是否激活) VALUES
  ('102', '化验员', '1'),
  ('103', '结算员', '1'),
  ('104', '司磅员', '1'),
  ('105', '毛重员', '1');

-- Each role reaches the windows of its work: the inspector the quality entry, the weighers the
-- weighings (毛重员 also hands an entry on to the gross weighing), the settler the settlement and
-- invoices; everyone may change their own password and browse the vouchers.
UPDATE 角色权限表 SET 权限 = '1'
WHERE 控制编码 IN ('read', 'edit') AND (
  (角色名 = '102' AND 模块名 IN ('Luru')) OR
  (角色名 IN ('104', '105') AND 模块名 IN ('RKZJ', 'RKKJ', 'Out_KJ', 'Out_ZJ', 'Other_ZJ', 'Other_KJ')) OR
  (角色名 = '103' AND 模块名 IN ('RKJS', 'RKFP', 'RKTP')) OR
  (角色名 IN ('102', '103', '104', '105') AND 模块名 IN ('Sys_UpdPasswd', 'PZlook')));

-- Demo users, one per role (备注 演示用户): scripts/run gives them the administrator's first-run password.
INSERT IGNORE INTO 用户表 (登录名, 姓名, 密码, 是否激活, 备注) VALUES
  ('huayan', '赵玉兰', NULL, '1', '演示用户'),
  ('sibang', '钱建国', NULL, '1', '演示用户'),
  ('jiesuan', '孙丽', NULL, '1', '演示用户');

INSERT IGNORE INTO 用户角色表 (登录名, 角色名) VALUES
  ('11', '102'), ('11', '103'),
  ('huayan', '102'), ('sibang', '104'), ('sibang', '105'), ('jiesuan', '103');

-- Inbound vouchers at entry, gross weighed, tare weighed and settled (the tare-weighed one is
-- the worked example of the tare weighing: net 20000 kg, 应付款2 23668.00, 实付款2 23332.15).
INSERT IGNORE INTO foodin (分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 水分, 容重, 等级, 杂质, 型态, 姓名,
  身份证, 地址, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, 取值方式, 取值单价, 实际单价, 卸车费,
  运费补贴, 扣整晒费, 检验员, 录入员, 毛重员, 皮重员, 结算员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间,
  流程号, 重检MAC, 空检MAC, 结算MAC, 开票状态, flag1, 实际水分, 标准水分, 标准单价, 扣量标准, 水扣量,
  卸车费标准, flagn, 水分扣价) VALUES
  ('东山粮库', '02:00:00:00:00:01', 1, 1, '玉米', '议价', 16.5, 700, '二等', 1.0, '半干粮', '张大山',
   '370100197001010011', '东山县城关乡', '东山', '城关', '小货车', '鲁A10001', '散', NULL, NULL, 0,
   '等级+水分', 1183, 1183, NULL, NULL, NULL, '管理员', '管理员', NULL, NULL, NULL,
   NOW() - INTERVAL 20 MINUTE, NULL, NULL, NULL, 1, NULL, NULL, NULL, 0, 0, 15.5, 14, 1220, 1.2, NULL, 2, 0, 0.5),
  ('东山粮库', '02:00:00:00:00:01', 2, 2, '玉米', '议价', 15.0, 725, '一等', 0.8, '半干粮', '李小河',
   '370100197502020022', '东山县河口乡', '东山', '河口', '大货车', '鲁A10002', '散', 28500, NULL, 0,
   '等级+水分', 1225, 1225, NULL, NULL, NULL, '管理员', '管理员', '管理员', NULL, NULL,
   NOW() - INTERVAL 50 MINUTE, NOW() - INTERVAL 40 MINUTE, NULL, NULL, 2, '02:00:00:00:00:01', NULL, NULL, 0, 0,
   14.0, 14, 1240, 1.2, NULL, 2, 0, 0.5),
  ('东山粮库', '02:00:00:00:00:01', 3, 3, '玉米', '议价', 16.5, 700, '二等', 1.0, '半干粮', '赵丰收',
   '370100196803030033', '西岭县石桥乡', '西岭', '石桥', '大货车', '鲁A10003', '散', 30000, 10000, 0,
   '等级+水分', 1183, 1183, 40.00, NULL, 295.85, '管理员', '管理员', '管理员', '管理员', NULL,
   NOW() - INTERVAL 3 HOUR, NOW() - INTERVAL 170 MINUTE, NOW() - INTERVAL 2 HOUR, NULL, 3,
   '02:00:00:00:00:01', '02:00:00:00:00:01', NULL, 0, 1, 15.5, 14, 1220, 1.2, 600, 2, 0, 0.5),
  ('东山粮库', '02:00:00:00:00:01', 4, 4, '玉米', '议价', 14.0, 730, '一等', 0.5, '干粮', '钱满仓',
   '370100198204040044', '东山县城关乡', '东山', '城关', '大货车', '鲁A10004', '散', 32000, 12000, 100,
   '等级+水分', 1240, 1240, 39.80, NULL, 0.00, '管理员', '管理员', '管理员', '管理员', '管理员',
   NOW() - INTERVAL 5 HOUR, NOW() - INTERVAL 290 MINUTE, NOW() - INTERVAL 4 HOUR, NOW() - INTERVAL 3 HOUR, 4,
   '02:00:00:00:00:01', '02:00:00:00:00:01', '02:00:00:00:00:01', 1, 1, 13.0, 14, 1240, 1.2, 0, 2, 0, 0.5);

INSERT IGNORE INTO foodin_verify (编号, 分厂, MAC, 凭证号, 类型, 打印字符串, 打印人, 打印时间) VALUES
  (1, '东山粮库', '02:00:00:00:00:01', 4, '凭证空检', '4821', '管理员', NOW() - INTERVAL 4 HOUR),
  (2, '东山粮库', '02:00:00:00:00:01', 4, '结算', '7310', '管理员', NOW() - INTERVAL 3 HOUR);

-- Outbound vouchers: one entered, one fully weighed.
INSERT IGNORE INTO foodout (分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 库房, 车马标志, 车牌号,
  司机姓名, 司机身份证, 司机驾驶证, 司机电话, 目的地, 接货人, 接货人电话, 实际单价, 毛重, 皮重, 录入员,
  凭证录入时间, MAC, 皮重员, 皮重时间, 空检MAC, 毛重员, 毛重时间, 重检MAC, 流程号, flag1) VALUES
  ('东山粮库', 1, '玉米', '议价', '干粮', 13.5, 720, '一等', 0.5, '一号仓', '大货车', '鲁A12345',
   '王建国', '370100198001010011', '370100198001010011', '13800000001', '城西中心库', '李明', '13800000002',
   1250, NULL, NULL, '管理员', NOW() - INTERVAL 30 MINUTE, '02:00:00:00:00:01', NULL, NULL, NULL, NULL, NULL,
   NULL, 1, 0),
  ('东山粮库', 2, '玉米', '议价', '干粮', 14.5, 715, '二等', 0.6, '一号仓', '大货车', '鲁A12345',
   '王建国', '370100198001010011', '370100198001010011', '13800000001', '城西中心库', '李明', '13800000002',
   1250, 41000, 15000, '管理员', NOW() - INTERVAL 6 HOUR, '02:00:00:00:00:01', '管理员',
   NOW() - INTERVAL 350 MINUTE, '02:00:00:00:00:01', '管理员', NOW() - INTERVAL 5 HOUR, '02:00:00:00:00:01',
   3, 1);

-- An external purchase weighed loaded, waiting for its tare.
INSERT IGNORE INTO foodotherin (分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 原粮类型, 来源地,
  库房, 车马标志, 车牌号, 司机姓名, 司机身份证, 司机驾驶证, 司机电话, 实际单价, 毛重, 皮重, 录入员, 凭证录入时间,
  MAC, 毛重员, 毛重时间, 重检MAC, 流程号, flag1) VALUES
  ('东山粮库', 1, '玉米', '议价', '潮粮', 22.0, 680, '三等', 1.2, '潮粮', '辽宁铁岭', '二号仓', '大货车',
   '鲁B54321', '孙长路', '210100197907070077', '210100197907070077', '13800000003', 1100, 35500, NULL,
   '管理员', NOW() - INTERVAL 90 MINUTE, '02:00:00:00:00:01', '管理员', NOW() - INTERVAL 80 MINUTE,
   '02:00:00:00:00:01', 2, 0);

-- Seal rows of the demo vouchers, so that the seals of their later steps have a row to go into (the
-- seals of the steps already taken would need the site's key and stay empty).
INSERT INTO foodin_key (分厂, MAC, 凭证号)
  SELECT v.分厂, v.MAC, v.凭证号 FROM foodin v
  WHERE v.分厂 = '东山粮库' AND v.凭证号 BETWEEN 1 AND 4
    AND NOT EXISTS (SELECT 1 FROM foodin_key k WHERE k.分厂 = v.分厂 AND k.凭证号 = v.凭证号);
INSERT INTO foodotherin_key (分厂, MAC, 凭证号)
  SELECT v.分厂, v.MAC, v.凭证号 FROM foodotherin v
  WHERE v.分厂 = '东山粮库' AND v.凭证号 = 1
    AND NOT EXISTS (SELECT 1 FROM foodotherin_key k WHERE k.分厂 = v.分厂 AND k.凭证号 = v.凭证号);
