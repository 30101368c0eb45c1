-- A depot's own database buyfood as a depot provisions it, written from the tables, columns and views
-- the program is told to expect and nothing of the project's schema: no keys but the auto-increment
-- ones, the money worked out in the views, the rights stored in a table of the depot's own (by role
-- and module number) behind updatable v_user_mod and v_actor_mod, users with passwords (enciphered
-- with the programs' built-in key), the depot's own parameters, vouchers at each step and print
-- history. Branch 东风粮库. The print rows have a number of the depot's own (an auto-increment key
-- named as the depot likes). 模块表 lists only some of the program's modules: the others' windows are
-- open to every user. Loaded by load-depot-database or hestova::testing::loadDepotDatabase.
-- Passwords: 11 depot123, zhangjs jiesuan9, lihy huayan7, wangsb sibang5.

SET NAMES utf8mb4;

CREATE TABLE foodin (
  流水号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  分厂 VARCHAR(50), MAC VARCHAR(50), 凭证号 INT, 检验单号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40),
  衡量类型 VARCHAR(20), 水分 DECIMAL(6,1), 容重 DECIMAL(6,1), 等级 VARCHAR(20), 杂质 DECIMAL(6,1),
  型态 VARCHAR(20), 姓名 VARCHAR(20), 身份证 VARCHAR(20), 地址 VARCHAR(100), 省 VARCHAR(20), 市 VARCHAR(20),
  县 VARCHAR(20), 乡 VARCHAR(20), 车马标志 VARCHAR(20), 车牌号 VARCHAR(20), 散袋积 VARCHAR(20), 毛重 INT,
  皮重 INT, 掺杂扣重 INT, 样品 INT, 水扣重 INT, 杂扣重 INT, 其它扣重 INT, 取值方式 VARCHAR(50),
  取值单价 DECIMAL(8,1), 实际单价 DECIMAL(8,1), 结算方案 SMALLINT, 卸车费 DECIMAL(10,2), 运费补贴 DECIMAL(10,2),
  扣整晒费 DECIMAL(10,2), 检验员 VARCHAR(20), 录入员 VARCHAR(20), 毛重员 VARCHAR(20), 皮重员 VARCHAR(20),
  结算员 VARCHAR(20), 凭证录入时间 DATETIME, 毛重时间 DATETIME, 皮重时间 DATETIME, 结算时间 DATETIME,
  是否重新毛重 CHAR(2) DEFAULT '否', 是否重新皮重 CHAR(2) DEFAULT '否', 是否重打凭证 CHAR(2) DEFAULT '否',
  是否重打结算 CHAR(2) DEFAULT '否', 是否检质修改 CHAR(2) DEFAULT '否', 是否毛重修改 CHAR(1),
  是否皮重修改 CHAR(1), 流程号 SMALLINT, 流程号2 SMALLINT, 生霉 DECIMAL(8,1), 损伤粒 DECIMAL(5,1),
  不完善粒 DECIMAL(5,1), 互混 DECIMAL(5,1), 黄粒米 DECIMAL(5,1), 整精米 DECIMAL(5,1), 谷外糙米 DECIMAL(5,1),
  重检MAC VARCHAR(50), 空检MAC VARCHAR(50), 结算MAC VARCHAR(50),
  时间戳 DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, 发票号 VARCHAR(50),
  发票代码 VARCHAR(50), 开票状态 SMALLINT, f1 VARCHAR(50), f2 VARCHAR(50), f3 VARCHAR(50), f4 VARCHAR(50),
  f5 INT, f6 INT, f7 DECIMAL(10,2), f8 DECIMAL(10,2), f9 DECIMAL(10,2), f10 DECIMAL(10,2), flag1 SMALLINT,
  flag2 SMALLINT, flag3 SMALLINT, 实际水分 DECIMAL(6,1), 标准水分 DECIMAL(6,1), 标准单价 DECIMAL(8,1),
  扣量标准 DECIMAL(6,2), 水扣量 INT, 卸车费标准 DECIMAL(6,1), flagn SMALLINT, 水分扣价 DECIMAL(6,2),
  出米率 DECIMAL(6,1), 类型一 VARCHAR(20), 类型二 VARCHAR(20), 仓库 VARCHAR(50), 货位 VARCHAR(50),
  出糙率 DECIMAL(6,1), 专区 VARCHAR(20), 热损伤粒 DECIMAL(6,1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodout (
  流水号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  分厂 VARCHAR(50), 凭证号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 型态 VARCHAR(20),
  水分 DECIMAL(6,1), 容重 DECIMAL(6,1), 等级 VARCHAR(20), 杂质 DECIMAL(6,1), 库房 VARCHAR(20),
  车马标志 VARCHAR(20), 车牌号 VARCHAR(20), 司机姓名 VARCHAR(20), 司机身份证 VARCHAR(20),
  司机驾驶证 VARCHAR(20), 司机电话 VARCHAR(20), 目的地 VARCHAR(20), 接货人 VARCHAR(20), 接货人电话 VARCHAR(20),
  实际单价 DECIMAL(8,1), 毛重 INT, 皮重 INT, 录入员 VARCHAR(20), 凭证录入时间 DATETIME, MAC VARCHAR(50),
  皮重员 VARCHAR(20), 皮重时间 DATETIME, 空检MAC VARCHAR(50), 毛重员 VARCHAR(20), 毛重时间 DATETIME,
  重检MAC VARCHAR(50), 流程号 SMALLINT, flag1 SMALLINT, f1 VARCHAR(50), f5 INT,
  是否重新毛重 CHAR(2) DEFAULT '否', 是否重新皮重 CHAR(2) DEFAULT '否', 是否重打凭证 CHAR(2) DEFAULT '否',
  是否检质修改 CHAR(2) DEFAULT '否', 是否毛重修改 CHAR(1), 是否皮重修改 CHAR(1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodotherin (
  流水号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  分厂 VARCHAR(50), 凭证号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 型态 VARCHAR(20),
  水分 DECIMAL(6,1), 容重 DECIMAL(6,1), 等级 VARCHAR(20), 杂质 DECIMAL(6,1), 原粮类型 VARCHAR(20),
  来源地 VARCHAR(20), 库房 VARCHAR(20), 车马标志 VARCHAR(20), 车牌号 VARCHAR(20), 司机姓名 VARCHAR(20),
  司机身份证 VARCHAR(20), 司机驾驶证 VARCHAR(20), 司机电话 VARCHAR(20), 实际单价 DECIMAL(8,1), 毛重 INT,
  皮重 INT, 录入员 VARCHAR(20), 凭证录入时间 DATETIME, MAC VARCHAR(50), 毛重员 VARCHAR(20), 毛重时间 DATETIME,
  重检MAC VARCHAR(50), 皮重员 VARCHAR(20), 皮重时间 DATETIME, 空检MAC VARCHAR(50), 流程号 SMALLINT,
  flag1 SMALLINT, f1 VARCHAR(50),
  是否重新毛重 CHAR(2) DEFAULT '否', 是否重新皮重 CHAR(2) DEFAULT '否', 是否重打凭证 CHAR(2) DEFAULT '否',
  是否检质修改 CHAR(2) DEFAULT '否', 是否毛重修改 CHAR(1), 是否皮重修改 CHAR(1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodin_verify (
  ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, 分厂 VARCHAR(50), MAC VARCHAR(50), 凭证号 INT, 类型 VARCHAR(20), 打印字符串 VARCHAR(200), 打印人 VARCHAR(20),
  打印时间 DATETIME
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodout_verify LIKE foodin_verify;

CREATE TABLE foodotherin_verify LIKE foodin_verify;

CREATE TABLE foodin_key (
  分厂 VARCHAR(50), MAC VARCHAR(50), 凭证号 INT, 密码1 VARCHAR(100), 密码2 VARCHAR(100), 密码3 VARCHAR(100),
  密码4 VARCHAR(100)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodotherin_key LIKE foodin_key;

CREATE TABLE syslog_apply (
  编号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  分厂 VARCHAR(50), 凭证号 INT, 功能描述 VARCHAR(20), 状态 VARCHAR(20), 申请人 VARCHAR(20), 申请内容 VARCHAR(500),
  申请时间 DATETIME, 审批人 VARCHAR(20), 审批时间 DATETIME,
  时间戳 DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE syslog_apply_out LIKE syslog_apply;

CREATE TABLE syslog_apply_other LIKE syslog_apply;

CREATE TABLE syslog (
  编号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  分厂 VARCHAR(50), 功能描述 VARCHAR(20), 修改人 VARCHAR(20), 修改时间 DATETIME, 修改内容 VARCHAR(2000)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 终端表 (MAC VARCHAR(50), IP地址 VARCHAR(20), 描述 VARCHAR(50), 区域 VARCHAR(20), 备注 VARCHAR(50))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE registercorp (公司名 VARCHAR(50), 税号 VARCHAR(50)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE sysvexo (code INT, content VARCHAR(200)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE systbl (
  表英文名 VARCHAR(50), 表中文名 VARCHAR(50), 关键字段 VARCHAR(100), 自生成字段 VARCHAR(100), 导出标记 SMALLINT,
  导入标记 SMALLINT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE comsetting (comid INT, comport VARCHAR(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE area (县 VARCHAR(20), 乡 VARCHAR(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodkind (原粮品名 VARCHAR(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE buykind (编号 INT, 收购性质 VARCHAR(40)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodwet (编号 INT, 水分 DECIMAL(6,1), 顺序 INT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodvolume (编号 INT, 容重 DECIMAL(6,1), 顺序 INT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE stock (
  编号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 型态 VARCHAR(20), 最小水分 DECIMAL(6,1),
  最大水分 DECIMAL(6,1), 形态描述 VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodlevel (
  编号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 等级 VARCHAR(20), 最大容重 DECIMAL(6,1),
  最小容重 DECIMAL(6,1), 等级描述 VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cartype (编码 INT, 车马标志 VARCHAR(20), 最小重量 INT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE foodtype (原粮类型 VARCHAR(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE wetprice (
  编号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 水分 DECIMAL(6,1), 价格 DECIMAL(8,1), 排序 INT,
  时间戳 DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE wetVolumePrice (
  编号 INT, 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 水分 DECIMAL(6,1), 等级 VARCHAR(20), 价格 DECIMAL(8,1),
  排序 INT, 时间戳 DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 司机表 (
  编号 INT, 序号 VARCHAR(20), 司机姓名 VARCHAR(20), 司机电话 VARCHAR(20), 司机身份证 VARCHAR(20),
  司机驾驶证 VARCHAR(20), 车牌号 VARCHAR(20), 车马标志 VARCHAR(20)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 目的地表 (编号 INT, 目的地 VARCHAR(20), 接货人 VARCHAR(20), 接货人电话 VARCHAR(20))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE accountplan (编号 INT, 结算方案 VARCHAR(20), 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 等级 VARCHAR(20))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE accountcondition (accountid INT, accountname VARCHAR(50)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE AccountGroup (
  编号 INT, 结算方案 VARCHAR(20), 原粮品名 VARCHAR(20), 收购性质 VARCHAR(40), 等级 VARCHAR(20), AccountID INT,
  `condition` VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 用户表 (
  编号 INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  登录名 VARCHAR(20), 姓名 VARCHAR(20), 密码 VARCHAR(50), 电话 VARCHAR(20), 备注 VARCHAR(50), 是否激活 CHAR(1),
  时间戳 DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 角色表 (编号 INT, 角色名 VARCHAR(20), 角色描述 VARCHAR(20), 备注 VARCHAR(50), 是否激活 CHAR(1))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 用户角色表 (编号 INT, 登录名 VARCHAR(20), 角色名 VARCHAR(20), 备注 VARCHAR(50))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 模块表 (
  编号 INT, 模块名 VARCHAR(50), 模块中文名 VARCHAR(50), 模块描述 VARCHAR(50), 模块父名 VARCHAR(50), 排序 INT,
  备注 VARCHAR(50), 是否激活 CHAR(1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 控制编码表 (控制编码 VARCHAR(20), 控制名 VARCHAR(20), 排序 INT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE 模块控制表 (编号 INT, 模块名 VARCHAR(50), 控制编码 VARCHAR(20), 备注 VARCHAR(50))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The depot's own storage of the rights: a role's number, a module's number, a control code, 1 or 0.
CREATE TABLE 角色模块权 (角色编号 INT, 模块编号 INT, 控制编码 VARCHAR(20), 有权 CHAR(1))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Views.

CREATE VIEW v_useractor AS
SELECT u.登录名, u.密码, u.姓名, r.角色名, r.角色描述
FROM 用户表 u, 用户角色表 ur, 角色表 r
WHERE ur.登录名 = u.登录名 AND r.角色名 = ur.角色名 AND u.是否激活 = '1';

-- Each user holds one role, so the join gives one row per user, module and control and stays updatable.
CREATE VIEW v_user_mod AS
SELECT ur.登录名, m.模块名, q.控制编码, q.有权 AS 权限
FROM 用户角色表 ur, 角色表 r, 角色模块权 q, 模块表 m
WHERE r.角色名 = ur.角色名 AND q.角色编号 = r.编号 AND m.编号 = q.模块编号;

CREATE VIEW v_actor_mod AS
SELECT r.角色名, m.模块父名, m.模块中文名, c.控制名, q.有权 AS 权限
FROM 角色模块权 q, 角色表 r, 模块表 m, 控制编码表 c
WHERE r.编号 = q.角色编号 AND m.编号 = q.模块编号 AND c.控制编码 = q.控制编码;

CREATE VIEW v_foodin AS
SELECT a.*,
  a.净重 - a.水扣量2 AS 干粮净重,
  ROUND(COALESCE(a.卸车费标准, 0) * a.净重 * 0.001, 2) AS 卸车费2,
  ROUND(a.实际单价 * a.净重 * 0.001, 2) AS 应付款,
  ROUND(a.标准单价 * (a.净重 - a.水扣量2) * 0.001, 2) AS 应付款2,
  ROUND(ROUND(a.实际单价 * a.净重 * 0.001, 2) * (a.水分 - a.标准水分) * COALESCE(a.水分扣价, 0) * 0.01, 2)
    AS 扣整晒费1,
  ROUND(ROUND(a.标准单价 * (a.净重 - a.水扣量2) * 0.001, 2) * (a.水分 - a.标准水分) * COALESCE(a.水分扣价, 0)
    * 0.01, 2) AS 扣整晒费2,
  ROUND(a.实际单价 * a.净重 * 0.001, 2) - ROUND(COALESCE(a.卸车费标准, 0) * a.净重 * 0.001, 2)
    - ROUND(ROUND(a.实际单价 * a.净重 * 0.001, 2) * (a.水分 - a.标准水分) * COALESCE(a.水分扣价, 0) * 0.01, 2)
    + COALESCE(a.运费补贴, 0) AS 实付款,
  ROUND(a.标准单价 * (a.净重 - a.水扣量2) * 0.001, 2) - ROUND(COALESCE(a.卸车费标准, 0) * a.净重 * 0.001, 2)
    - ROUND(ROUND(a.标准单价 * (a.净重 - a.水扣量2) * 0.001, 2) * (a.水分 - a.标准水分)
    * COALESCE(a.水分扣价, 0) * 0.01, 2) + COALESCE(a.运费补贴, 0) AS 实付款2
FROM (SELECT n.*, ROUND(n.净重 * (n.水分 - n.标准水分) * n.扣量标准 * 0.01, 0) AS 水扣量2
      FROM (SELECT f.*, f.毛重 - f.皮重 - COALESCE(f.掺杂扣重, 0) AS 净重 FROM foodin f) n) a;

CREATE VIEW v_foodin_rkzj1 AS SELECT * FROM v_foodin WHERE 流程号 = 1;

CREATE VIEW v_foodin_rkkj1 AS SELECT * FROM v_foodin WHERE 流程号 = 2;

CREATE VIEW v_foodin_rkjs1 AS SELECT * FROM v_foodin WHERE 流程号 IN (3, 4);

CREATE VIEW v_foodin_rkjs2 AS
SELECT v.*, CASE WHEN v.流程号 = 4 THEN '已结算' ELSE '未结算' END AS 结算类型 FROM v_foodin v
WHERE v.流程号 IN (3, 4);

CREATE VIEW v_foodin_rkjs3 AS SELECT * FROM v_foodin_rkjs2;

CREATE VIEW v_foodin_pz AS
SELECT v.*, CASE v.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '毛重完成' WHEN 3 THEN '皮重完成'
  WHEN 4 THEN '结算完成' END AS 流程
FROM v_foodin v;

CREATE VIEW v_foodout AS SELECT f.*, f.毛重 - f.皮重 AS 净重 FROM foodout f;

CREATE VIEW v_foodout_rkkj1 AS SELECT * FROM v_foodout WHERE 流程号 = 1;

CREATE VIEW v_foodout_rkzj1 AS SELECT * FROM v_foodout WHERE 流程号 = 2;

CREATE VIEW v_foodout_rkjs1 AS SELECT * FROM v_foodout WHERE 流程号 = 3;

CREATE VIEW v_foodout_pz AS
SELECT v.*, CASE v.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '皮重完成' WHEN 3 THEN '毛重完成' END AS 流程
FROM v_foodout v;

CREATE VIEW v_foodout_stat1 AS SELECT * FROM v_foodout WHERE 流程号 = 3;

CREATE VIEW v_foodotherin AS SELECT f.*, f.毛重 - f.皮重 AS 净重 FROM foodotherin f;

CREATE VIEW v_foodotherin_rkzj1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 1;

CREATE VIEW v_foodotherin_rkkj1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 2;

CREATE VIEW v_foodotherin_rkjs1 AS SELECT * FROM v_foodotherin WHERE 流程号 = 3;

CREATE VIEW v_foodOtherin_PZ AS
SELECT v.*, CASE v.流程号 WHEN 1 THEN '检质完成' WHEN 2 THEN '毛重完成' WHEN 3 THEN '皮重完成' END AS 流程名称
FROM v_foodotherin v;

CREATE VIEW v_syslog AS
SELECT s.编号, s.分厂, s.功能描述, s.修改人, s.修改时间, s.修改内容, u.姓名, u.备注
FROM syslog s LEFT JOIN 用户表 u ON u.登录名 = s.修改人;

-- Rows.

INSERT INTO registercorp VALUES ('东风粮库', '91220000MA0DEPOT07');

INSERT INTO 终端表 VALUES ('0A:00:27:00:00:07', '192.168.1.7', 'bangfang-1', '一号磅房', NULL);

INSERT INTO comsetting VALUES (1004, 'COM3');

-- The depot's parameters: the same codes as a new database, several with values of the depot's own.
INSERT INTO sysvexo VALUES
  (1002, '0'), (1003, '1'), (1004, '0'), (1005, '20000'), (1006, '0'), (1007, '1'), (1010, '0'),
  (1020, '14.0'), (1021, '1.5'), (1022, '1.0'), (1023, '_复打'), (1025, '水分'), (1026, '2'), (1027, '0.5'),
  (1028, '3'), (1029, '标准单价'), (1101, '1'), (1102, ''), (1103, ''), (4001, ''), (4002, ''),
  (10011, '0'), (10012, '0'), (10013, '1'), (20011, '0'), (20012, '1'), (20013, '1'), (30011, '0'),
  (30012, '1'), (30013, '1');

INSERT INTO systbl VALUES
  ('foodin', '入库凭证', '分厂;凭证号', '流水号', 1, 1),
  ('foodkind', '原粮品名', '原粮品名', '', 1, 1),
  ('sysvexo', '系统参数', 'code', '', 1, 0);

INSERT INTO area VALUES ('榆树', '城发'), ('榆树', '五棵树'), ('德惠', '米沙子');

INSERT INTO foodkind VALUES ('玉米'), ('大豆');

INSERT INTO buykind VALUES (1, '议价'), (2, '最低收购价');

INSERT INTO foodtype VALUES ('玉米原粮'), ('干粮');

INSERT INTO foodwet VALUES (1, 14.0, 1), (2, 16.0, 2), (3, 18.0, 3), (4, 20.0, 4);

INSERT INTO foodvolume VALUES (1, 660, 1), (2, 690, 2), (3, 720, 3);

INSERT INTO stock VALUES
  (1, '玉米', '议价', '干粮', 0.0, 14.0, '水分不超过14%'),
  (2, '玉米', '议价', '潮粮', 14.1, 40.0, '水分超过14%');

INSERT INTO foodlevel VALUES
  (1, '玉米', '议价', '一等', 999, 720, NULL), (2, '玉米', '议价', '二等', 719.9, 690, NULL),
  (3, '玉米', '议价', '三等', 689.9, 0, NULL);

INSERT INTO cartype VALUES (1, '大货车', 5000), (2, '拖拉机', 800);

INSERT INTO wetprice VALUES
  (1, '玉米', '议价', 14.0, 2200.0, 1, '2026-11-01 08:00:00'),
  (2, '玉米', '议价', 16.0, 2100.0, 2, '2026-11-01 08:00:00'),
  (3, '玉米', '议价', 18.0, 2000.0, 3, '2026-11-01 08:00:00');

INSERT INTO wetVolumePrice VALUES (1, '玉米', '议价', 14.0, '一等', 2250.0, 1, '2026-11-01 08:00:00');

INSERT INTO 司机表 VALUES (1, '1', '赵师傅', '13900000001', '220182198001010011', 'A1234567', '吉A12345', '大货车');

INSERT INTO 目的地表 VALUES (1, '长春直属库', '钱收货', '13900000002');

INSERT INTO accountcondition VALUES (1, '现金结算');

INSERT INTO accountplan VALUES (1, '一般', '玉米', '议价', '一等');

INSERT INTO AccountGroup VALUES (1, '一般', '玉米', '议价', '一等', 1, NULL);

INSERT INTO 用户表 (登录名, 姓名, 密码, 电话, 备注, 是否激活, 时间戳) VALUES
  ('11', '库主任', 'MhWJzYQIHwU=', NULL, NULL, '1', '2026-10-01 08:00:00'),
  ('zhangjs', '张结算', 'PMPywcclMyc=', '13900000003', NULL, '1', '2026-10-01 08:00:00'),
  ('lihy', '李化验', 'PiC0k3qSKA==', NULL, NULL, '1', '2026-10-01 08:00:00'),
  ('wangsb', '王司磅', 'JQ+0DauS5Q==', NULL, NULL, '1', '2026-10-01 08:00:00');

INSERT INTO 角色表 VALUES
  (1, '101', '管理员', NULL, '1'), (2, '102', '化验员', NULL, '1'), (3, '103', '司磅员', NULL, '1'),
  (4, '104', '结算员', NULL, '1');

INSERT INTO 用户角色表 VALUES (1, '11', '101', NULL), (2, 'zhangjs', '104', NULL), (3, 'lihy', '102', NULL),
  (4, 'wangsb', '103', NULL);

INSERT INTO 控制编码表 VALUES ('read', '浏览', 1), ('edit', '修改', 2), ('exec', '执行', 3), ('excel', '导出', 4);

INSERT INTO 模块表 VALUES
  (1, 'Luru', '质检录入', 'dxBarRK', '粮食入库', 1, NULL, '1'),
  (2, 'RKZJ', '重检', 'dxBarRK', '粮食入库', 2, NULL, '1'),
  (3, 'RKKJ', '空检', 'dxBarRK', '粮食入库', 3, NULL, '1'),
  (4, 'RKJS', '结算', 'dxBarRK', '粮食入库', 4, NULL, '1'),
  (5, 'PZlook', '凭证浏览', 'dxBaRK_PZ', '粮食入库', 5, NULL, '1'),
  (6, 'ReportInOut', '收支统计报表', 'dxBarRK_Stat', '粮食入库', 6, NULL, '1'),
  (7, 'Sys_User_Mod_Con', '角色-模块-控制', 'dxBarAuth_Control', '权限信息', 1, NULL, '1'),
  (8, 'Sys_vexo', '系统设置', 'dxBarSys', '系统信息', 1, NULL, '1');

INSERT INTO 模块控制表 SELECT (m.编号 - 1) * 4 + c.排序, m.模块名, c.控制编码, NULL FROM 模块表 m, 控制编码表 c;

-- The administrator holds everything; the clerk (104) settles, browses and reports, the inspector (102)
-- enters, the weigher (103) weighs, each with read and edit.
INSERT INTO 角色模块权
SELECT r.编号, m.编号, c.控制编码,
  CASE WHEN r.角色名 = '101' THEN '1'
       WHEN c.控制编码 NOT IN ('read', 'edit') THEN '0'
       WHEN r.角色名 = '104' AND m.模块名 IN ('RKJS', 'PZlook', 'ReportInOut', 'Sys_User_Mod_Con') THEN '1'
       WHEN r.角色名 = '102' AND m.模块名 = 'Luru' THEN '1'
       WHEN r.角色名 = '103' AND m.模块名 IN ('RKZJ', 'RKKJ') THEN '1'
       ELSE '0' END
FROM 角色表 r, 模块表 m, 控制编码表 c;

-- Inbound vouchers 1 to 4 of 东风粮库 at flow states 1 to 4 (4 settled, its settlement voucher printed);
-- voucher 1 of 榆树分库 shows a number shared by two branches.
INSERT INTO foodin (分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 水分, 容重, 等级, 杂质, 型态, 姓名, 身份证, 地址,
  县, 乡, 车马标志, 车牌号, 毛重, 皮重, 掺杂扣重, 样品, 取值方式, 取值单价, 实际单价, 卸车费, 运费补贴, 扣整晒费, 检验员,
  录入员, 毛重员, 皮重员, 结算员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间, 流程号, 重检MAC, 空检MAC, 结算MAC,
  时间戳, 开票状态, flag1, 实际水分, 标准水分, 标准单价, 扣量标准, 水扣量, 卸车费标准, flagn, 水分扣价) VALUES
  ('东风粮库', '0A:00:27:00:00:07', 1, 1, '玉米', '议价', 16.0, 700, '二等', 1.0, '潮粮', '刘一', '220182197001010011',
   '榆树城发', '榆树', '城发', '大货车', '吉A10001', NULL, NULL, 0, NULL, '水分', 2100.0, 2100.0, NULL, NULL, NULL,
   '李化验', 'lihy', NULL, NULL, NULL, '2026-12-10 08:10:00', NULL, NULL, NULL, 1, NULL, NULL, NULL,
   '2026-12-10 08:10:00', 0, 0, 16.0, 14.0, 2200.0, 1.5, NULL, 5.0, 0, 0.50),
  ('东风粮库', '0A:00:27:00:00:07', 2, 2, '玉米', '议价', 14.0, 720, '一等', 0.8, '干粮', '陈二', '220182197001010022',
   '榆树五棵树', '榆树', '五棵树', '拖拉机', '吉A10002', 3500, NULL, 0, NULL, '水分', 2200.0, 2200.0, NULL, NULL, NULL,
   '李化验', 'lihy', 'wangsb', NULL, NULL, '2026-12-10 08:20:00', '2026-12-10 08:30:00', NULL, NULL, 2,
   '0A:00:27:00:00:07', NULL, NULL, '2026-12-10 08:30:00', 0, 0, 14.0, 14.0, 2200.0, 1.5, NULL, 5.0, 0, 0.50),
  ('东风粮库', '0A:00:27:00:00:07', 3, 3, '玉米', '议价', 18.0, 690, '二等', 1.2, '潮粮', '张三', '220182197001010033',
   '德惠米沙子', '德惠', '米沙子', '大货车', '吉A10003', 32000, 12000, 100, NULL, '水分', 2000.0, 2000.0, NULL, 50.00,
   NULL, '李化验', 'lihy', 'wangsb', 'wangsb', NULL, '2026-12-10 09:00:00', '2026-12-10 09:10:00',
   '2026-12-10 09:40:00', NULL, 3, '0A:00:27:00:00:07', '0A:00:27:00:00:07', NULL, '2026-12-10 09:40:00', 0, 1,
   18.0, 14.0, 2200.0, 1.5, NULL, 5.0, 0, 0.50),
  ('东风粮库', '0A:00:27:00:00:07', 4, 4, '玉米', '议价', 16.0, 700, '二等', 1.0, '潮粮', '李四', '220182197001010044',
   '榆树城发', '榆树', '城发', '大货车', '吉A10004', 30500, 11200, 0, NULL, '水分', 2100.0, 2100.0, NULL, NULL, NULL,
   '李化验', 'lihy', 'wangsb', 'wangsb', 'zhangjs', '2026-12-10 10:00:00', '2026-12-10 10:10:00',
   '2026-12-10 10:40:00', '2026-12-10 11:00:00', 4, '0A:00:27:00:00:07', '0A:00:27:00:00:07',
   '0A:00:27:00:00:07', '2026-12-10 11:00:00', 1, 1, 16.0, 14.0, 2200.0, 1.5, NULL, 5.0, 0, 0.50),
  ('榆树分库', 'AA:BB:CC:00:00:01', 1, 1, '玉米', '议价', 14.0, 720, '一等', 0.5, '干粮', '王五', '220182197001010055',
   '榆树城发', '榆树', '城发', '大货车', '吉A10005', 28000, 10000, 0, NULL, '水分', 2200.0, 2200.0, NULL, NULL, NULL,
   '孙化验', 'sun', 'zhou', 'zhou', NULL, '2026-12-09 10:00:00', '2026-12-09 10:10:00', '2026-12-09 10:40:00',
   NULL, 3, 'AA:BB:CC:00:00:01', 'AA:BB:CC:00:00:01', NULL, '2026-12-09 10:40:00', 0, 0, 14.0, 14.0, 2200.0, 1.5,
   NULL, 5.0, 0, 0.50);

INSERT INTO foodin_key VALUES
  ('东风粮库', '0A:00:27:00:00:07', 1, 'c2VhbDE=', NULL, NULL, NULL),
  ('东风粮库', '0A:00:27:00:00:07', 2, 'c2VhbDI=', 'c2VhbDJi', NULL, NULL),
  ('东风粮库', '0A:00:27:00:00:07', 3, 'c2VhbDM=', 'c2VhbDNi', 'c2VhbDNj', NULL),
  ('东风粮库', '0A:00:27:00:00:07', 4, 'c2VhbDQ=', 'c2VhbDRi', 'c2VhbDRj', 'c2VhbDRk');

-- The print history of voucher 4: quality, gross, tare and settlement vouchers.
INSERT INTO foodin_verify (分厂, MAC, 凭证号, 类型, 打印字符串, 打印人, 打印时间) VALUES
  ('东风粮库', '0A:00:27:00:00:07', 4, '凭证质检', '东风粮库-4-质检', 'lihy', '2026-12-10 10:01:00'),
  ('东风粮库', '0A:00:27:00:00:07', 4, '凭证重检', '东风粮库-4-重检', 'wangsb', '2026-12-10 10:11:00'),
  ('东风粮库', '0A:00:27:00:00:07', 4, '凭证空检', '东风粮库-4-空检', 'wangsb', '2026-12-10 10:41:00'),
  ('东风粮库', '0A:00:27:00:00:07', 4, '结算', '东风粮库-4-结算', 'zhangjs', '2026-12-10 11:01:00'),
  ('东风粮库', '0A:00:27:00:00:07', 3, '凭证质检', '东风粮库-3-质检', 'lihy', '2026-12-10 09:01:00');

INSERT INTO syslog_apply (分厂, 凭证号, 功能描述, 状态, 申请人, 申请内容, 申请时间, 时间戳) VALUES
  ('东风粮库', 2, '重检复称', '申请', 'wangsb', '毛重读错', '2026-12-10 08:35:00', '2026-12-10 08:35:00');

INSERT INTO syslog (分厂, 功能描述, 修改人, 修改时间, 修改内容) VALUES
  ('东风粮库', '水分单价', '11', '2026-11-01 08:00:00', '玉米 议价 16.0 2100');

INSERT INTO foodout (分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 库房, 车马标志, 车牌号, 司机姓名,
  司机身份证, 司机驾驶证, 司机电话, 目的地, 接货人, 接货人电话, 实际单价, 毛重, 皮重, 录入员, 凭证录入时间, MAC, 皮重员,
  皮重时间, 空检MAC, 毛重员, 毛重时间, 重检MAC, 流程号, flag1) VALUES
  ('东风粮库', 1, '玉米', '议价', '干粮', 14.0, 720, '一等', 0.5, '1号仓', '大货车', '吉A12345', '赵师傅',
   '220182198001010011', 'A1234567', '13900000001', '长春直属库', '钱收货', '13900000002', 2300.0, 41000, 15000,
   'wangsb', '2026-12-10 13:00:00', '0A:00:27:00:00:07', 'wangsb', '2026-12-10 13:05:00', '0A:00:27:00:00:07',
   'wangsb', '2026-12-10 13:50:00', '0A:00:27:00:00:07', 3, 1),
  ('东风粮库', 2, '玉米', '议价', '干粮', 14.0, 720, '一等', 0.5, '1号仓', '大货车', '吉A12345', '赵师傅',
   '220182198001010011', 'A1234567', '13900000001', '长春直属库', '钱收货', '13900000002', 2300.0, NULL, NULL,
   'wangsb', '2026-12-10 14:00:00', '0A:00:27:00:00:07', NULL, NULL, NULL, NULL, NULL, NULL, 1, 0);

INSERT INTO foodotherin (分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 原粮类型, 来源地, 库房, 车马标志,
  车牌号, 实际单价, 毛重, 皮重, 录入员, 凭证录入时间, MAC, 毛重员, 毛重时间, 重检MAC, 流程号, flag1) VALUES
  ('东风粮库', 1, '玉米', '议价', '干粮', 14.0, 720, '一等', 0.5, '玉米原粮', '德惠', '2号仓', '大货车', '吉A20001',
   2250.0, 36000, NULL, 'wangsb', '2026-12-10 15:00:00', '0A:00:27:00:00:07', 'wangsb', '2026-12-10 15:10:00',
   '0A:00:27:00:00:07', 2, 0);

INSERT INTO foodotherin_key VALUES ('东风粮库', '0A:00:27:00:00:07', 1, 'd2cx', 'd2cy', NULL, NULL);
