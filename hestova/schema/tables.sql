-- Tables of the depot database buyfood.
-- Loaded by ./load; every statement can run again on a database that already holds them.
-- Text is utf8mb4 with utf8mb4_general_ci; only password columns compare byte for byte.
-- Weights are whole kilograms (INT), prices and money exact DECIMAL.

SET NAMES utf8mb4;

-- Inbound vouchers. The column order is the one the quality entry, the backup and the upload rely on.
CREATE TABLE IF NOT EXISTS foodin (
  流水号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NOT NULL,
  MAC VARCHAR(50) NULL,
  凭证号 INT NOT NULL,
  检验单号 INT NULL,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  衡量类型 VARCHAR(20) NULL,
  水分 DECIMAL(6,1) NULL,
  容重 DECIMAL(6,1) NULL,
  等级 VARCHAR(20) NULL,
  杂质 DECIMAL(6,1) NULL,
  型态 VARCHAR(20) NULL,
  姓名 VARCHAR(20) NULL,
  身份证 VARCHAR(20) NULL,
  地址 VARCHAR(100) NULL,
  省 VARCHAR(20) NULL,
  市 VARCHAR(20) NULL,
  县 VARCHAR(20) NULL,
  乡 VARCHAR(20) NULL,
  车马标志 VARCHAR(20) NULL,
  车牌号 VARCHAR(20) NULL,
  散袋积 VARCHAR(20) NULL,
  毛重 INT NULL,
  皮重 INT NULL,
  掺杂扣重 INT NULL DEFAULT 0,
  样品 INT NULL,
  水扣重 INT NULL,
  杂扣重 INT NULL,
  其它扣重 INT NULL,
  取值方式 VARCHAR(50) NULL,
  取值单价 DECIMAL(8,1) NULL,
  实际单价 DECIMAL(8,1) NULL,
  结算方案 SMALLINT NULL,
  卸车费 DECIMAL(10,2) NULL,
  运费补贴 DECIMAL(10,2) NULL,
  扣整晒费 DECIMAL(10,2) NULL,
  检验员 VARCHAR(20) NULL,
  录入员 VARCHAR(20) NULL,
  毛重员 VARCHAR(20) NULL,
  皮重员 VARCHAR(20) NULL,
  结算员 VARCHAR(20) NULL,
  凭证录入时间 DATETIME NULL,
  毛重时间 DATETIME NULL,
  皮重时间 DATETIME NULL,
  结算时间 DATETIME NULL,
  是否重新毛重 CHAR(2) NULL DEFAULT '否',
  是否重新皮重 CHAR(2) NULL DEFAULT '否',
  是否重打凭证 CHAR(2) NULL DEFAULT '否',
  是否重打结算 CHAR(2) NULL DEFAULT '否',
  是否检质修改 CHAR(2) NULL DEFAULT '否',
  是否毛重修改 CHAR(1) NULL DEFAULT '否',
  是否皮重修改 CHAR(1) NULL DEFAULT '否',
  流程号 SMALLINT NULL,
  流程号2 SMALLINT NULL,
  生霉 DECIMAL(8,1) NULL,
  损伤粒 DECIMAL(5,1) NULL,
  不完善粒 DECIMAL(5,1) NULL,
  互混 DECIMAL(5,1) NULL,
  黄粒米 DECIMAL(5,1) NULL,
  整精米 DECIMAL(5,1) NULL,
  谷外糙米 DECIMAL(5,1) NULL,
  重检MAC VARCHAR(50) NULL,
  空检MAC VARCHAR(50) NULL,
  结算MAC VARCHAR(50) NULL,
  时间戳 DATETIME NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  发票号 VARCHAR(50) NULL,
  发票代码 VARCHAR(50) NULL,
  开票状态 SMALLINT NULL DEFAULT 0,
  f1 VARCHAR(50) NULL,
  f2 VARCHAR(50) NULL,
  f3 VARCHAR(50) NULL,
  f4 VARCHAR(50) NULL,
  f5 INT NULL,
  f6 INT NULL,
  f7 DECIMAL(10,2) NULL,
  f8 DECIMAL(10,2) NULL,
  f9 DECIMAL(10,2) NULL,
  f10 DECIMAL(10,2) NULL,
  flag1 SMALLINT NULL DEFAULT 0,
  flag2 SMALLINT NULL,
  flag3 SMALLINT NULL,
  实际水分 DECIMAL(6,1) NULL,
  标准水分 DECIMAL(6,1) NULL,
  标准单价 DECIMAL(8,1) NULL,
  扣量标准 DECIMAL(6,2) NULL,
  水扣量 INT NULL,
  卸车费标准 DECIMAL(6,1) NULL,
  flagn SMALLINT NULL DEFAULT 0,
  水分扣价 DECIMAL(6,2) NULL,
  出米率 DECIMAL(6,1) NULL,
  类型一 VARCHAR(20) NULL,
  类型二 VARCHAR(20) NULL,
  仓库 VARCHAR(50) NULL,
  货位 VARCHAR(50) NULL,
  出糙率 DECIMAL(6,1) NULL,
  专区 VARCHAR(20) NULL,
  热损伤粒 DECIMAL(6,1) NULL,
  PRIMARY KEY (流水号),
  UNIQUE KEY uk_foodin_voucher (分厂, 凭证号),
  KEY ix_foodin_flow (流程号),
  KEY ix_foodin_entry_time (凭证录入时间),
  KEY ix_foodin_upload (flag1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The inbound amounts, kept by the database with every row and read through the views (views.sql):
--   净重       = 毛重 - 皮重 - 掺杂扣重
--   水扣量2    = 净重 * (水分 - 标准水分) * 扣量标准 / 100, whole kilograms
--   纯重       = 净重 - 水扣量2 (also the view's 干粮净重, by the voucher's own 标准水分 and 扣量标准)
--   卸车费2    = 卸车费标准 * 净重 / 1000
--   应付款     = 实际单价 * 净重 / 1000                (pricing mode 实际单价)
--   应付款2    = 标准单价 * 纯重 / 1000                (pricing mode 标准单价)
--   扣整晒费1/2 = 应付款 / 应付款2 * (水分 - 标准水分) * 水分扣价 / 100
--   实付款/2   = 应付款/2 - 卸车费2 - 扣整晒费1/2 + 运费补贴
-- All of it is exact DECIMAL arithmetic; divisions by 100 and 1000 are written as products with
-- 0.01 and 0.001 so that the session's div_precision_increment cannot cut digits. Money is
-- rounded to cents and deductions to kilograms with ROUND, which on DECIMAL values rounds halves
-- away from zero in MariaDB (12.345 -> 12.35, -0.005 -> -0.01, 0.5 kg -> 1 kg). Each amount is
-- rounded before it enters the next one, as the tare weighing shows them. A rate, deduction or
-- subsidy that is NULL counts as 0; a missing weight or price leaves the amounts NULL.
-- The columns are INVISIBLE: "select *", the backup, the restore and the upload see the voucher
-- columns only, so workbooks and upload tables keep their shape. The two report indexes hold every
-- column the inbound summaries read, so a summary over a long period reads an index alone.
-- A database made without them (a depot's own, or an earlier version) gets them from ./load.
ALTER TABLE foodin
  ADD COLUMN IF NOT EXISTS 净重 INT AS (毛重 - 皮重 - COALESCE(掺杂扣重, 0)) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 水扣量2 INT AS (ROUND(净重 * (水分 - 标准水分) * 扣量标准 * 0.01, 0))
    PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 纯重 INT AS (净重 - 水扣量2) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 卸车费2 DECIMAL(14,2) AS (ROUND(COALESCE(卸车费标准, 0) * 净重 * 0.001, 2))
    PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 应付款 DECIMAL(14,2) AS (ROUND(实际单价 * 净重 * 0.001, 2)) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 应付款2 DECIMAL(14,2) AS (ROUND(标准单价 * 纯重 * 0.001, 2)) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 扣整晒费1 DECIMAL(14,2)
    AS (ROUND(应付款 * (水分 - 标准水分) * COALESCE(水分扣价, 0) * 0.01, 2)) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 扣整晒费2 DECIMAL(14,2)
    AS (ROUND(应付款2 * (水分 - 标准水分) * COALESCE(水分扣价, 0) * 0.01, 2)) PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 实付款 DECIMAL(14,2) AS (应付款 - 卸车费2 - 扣整晒费1 + COALESCE(运费补贴, 0))
    PERSISTENT INVISIBLE,
  ADD COLUMN IF NOT EXISTS 实付款2 DECIMAL(14,2) AS (应付款2 - 卸车费2 - 扣整晒费2 + COALESCE(运费补贴, 0))
    PERSISTENT INVISIBLE,
  ADD KEY IF NOT EXISTS ix_foodin_report_tare (皮重时间, 流程号, 分厂, 县, 乡, 原粮品名, 收购性质, 水分, 容重, 型态,
    等级, 扣量标准, 标准水分, 掺杂扣重, 运费补贴, 净重, 纯重, 水扣量2, 卸车费2, 应付款, 应付款2, 扣整晒费1, 扣整晒费2,
    实付款, 实付款2),
  ADD KEY IF NOT EXISTS ix_foodin_report_settle (结算时间, 流程号, 开票状态, 分厂, 县, 乡, 原粮品名, 收购性质, 水分,
    容重, 型态, 等级, 扣量标准, 标准水分, 掺杂扣重, 运费补贴, 净重, 纯重, 水扣量2, 卸车费2, 应付款, 应付款2, 扣整晒费1,
    扣整晒费2, 实付款, 实付款2),
  ADD KEY IF NOT EXISTS ix_foodin_test_weight (容重);

-- Outbound vouchers: tare (empty truck) first, gross second; 结算时间 is read by the branch download.
CREATE TABLE IF NOT EXISTS foodout (
  流水号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NOT NULL,
  凭证号 INT NOT NULL,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  型态 VARCHAR(20) NULL,
  水分 DECIMAL(6,1) NULL,
  容重 DECIMAL(6,1) NULL,
  等级 VARCHAR(20) NULL,
  杂质 DECIMAL(6,1) NULL,
  库房 VARCHAR(50) NULL,
  车马标志 VARCHAR(20) NULL,
  车牌号 VARCHAR(20) NULL,
  司机姓名 VARCHAR(20) NULL,
  司机身份证 VARCHAR(20) NULL,
  司机驾驶证 VARCHAR(20) NULL,
  司机电话 VARCHAR(20) NULL,
  目的地 VARCHAR(50) NULL,
  接货人 VARCHAR(20) NULL,
  接货人电话 VARCHAR(20) NULL,
  实际单价 DECIMAL(8,1) NULL,
  毛重 INT NULL,
  皮重 INT NULL,
  录入员 VARCHAR(20) NULL,
  凭证录入时间 DATETIME NULL,
  MAC VARCHAR(50) NULL,
  皮重员 VARCHAR(20) NULL,
  皮重时间 DATETIME NULL,
  空检MAC VARCHAR(50) NULL,
  毛重员 VARCHAR(20) NULL,
  毛重时间 DATETIME NULL,
  重检MAC VARCHAR(50) NULL,
  流程号 SMALLINT NULL,
  flag1 SMALLINT NULL DEFAULT 0,
  f1 VARCHAR(50) NULL,
  f5 INT NULL,
  是否重新毛重 CHAR(2) NULL DEFAULT '否',
  是否重新皮重 CHAR(2) NULL DEFAULT '否',
  是否重打凭证 CHAR(2) NULL DEFAULT '否',
  是否检质修改 CHAR(2) NULL DEFAULT '否',
  是否毛重修改 CHAR(1) NULL DEFAULT '否',
  是否皮重修改 CHAR(1) NULL DEFAULT '否',
  结算时间 DATETIME NULL,
  PRIMARY KEY (流水号),
  UNIQUE KEY uk_foodout_voucher (分厂, 凭证号),
  KEY ix_foodout_flow (流程号),
  KEY ix_foodout_entry_time (凭证录入时间),
  KEY ix_foodout_gross_time (毛重时间),
  KEY ix_foodout_upload (flag1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

ALTER TABLE foodout ADD COLUMN IF NOT EXISTS 结算时间 DATETIME NULL;

-- External-purchase vouchers: gross first, tare second, no settlement step.
CREATE TABLE IF NOT EXISTS foodotherin (
  流水号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NOT NULL,
  凭证号 INT NOT NULL,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  型态 VARCHAR(20) NULL,
  水分 DECIMAL(6,1) NULL,
  容重 DECIMAL(6,1) NULL,
  等级 VARCHAR(20) NULL,
  杂质 DECIMAL(6,1) NULL,
  原粮类型 VARCHAR(20) NULL,
  来源地 VARCHAR(50) NULL,
  库房 VARCHAR(50) NULL,
  车马标志 VARCHAR(20) NULL,
  车牌号 VARCHAR(20) NULL,
  司机姓名 VARCHAR(20) NULL,
  司机身份证 VARCHAR(20) NULL,
  司机驾驶证 VARCHAR(20) NULL,
  司机电话 VARCHAR(20) NULL,
  实际单价 DECIMAL(8,1) NULL,
  毛重 INT NULL,
  皮重 INT NULL,
  录入员 VARCHAR(20) NULL,
  凭证录入时间 DATETIME NULL,
  MAC VARCHAR(50) NULL,
  毛重员 VARCHAR(20) NULL,
  毛重时间 DATETIME NULL,
  重检MAC VARCHAR(50) NULL,
  皮重员 VARCHAR(20) NULL,
  皮重时间 DATETIME NULL,
  空检MAC VARCHAR(50) NULL,
  流程号 SMALLINT NULL,
  flag1 SMALLINT NULL DEFAULT 0,
  f1 VARCHAR(50) NULL,
  是否重新毛重 CHAR(2) NULL DEFAULT '否',
  是否重新皮重 CHAR(2) NULL DEFAULT '否',
  是否重打凭证 CHAR(2) NULL DEFAULT '否',
  是否检质修改 CHAR(2) NULL DEFAULT '否',
  是否毛重修改 CHAR(1) NULL DEFAULT '否',
  是否皮重修改 CHAR(1) NULL DEFAULT '否',
  结算时间 DATETIME NULL,
  PRIMARY KEY (流水号),
  UNIQUE KEY uk_foodotherin_voucher (分厂, 凭证号),
  KEY ix_foodotherin_flow (流程号),
  KEY ix_foodotherin_entry_time (凭证录入时间),
  KEY ix_foodotherin_tare_time (皮重时间),
  KEY ix_foodotherin_upload (flag1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

ALTER TABLE foodotherin ADD COLUMN IF NOT EXISTS 结算时间 DATETIME NULL;

-- Print and invoice history, one row per print. 类型: 凭证质检, 凭证重检, 凭证空检, 凭证复打,
-- 结算, 结算复打, 结算2, 结算复打2, 开票.
CREATE TABLE IF NOT EXISTS foodin_verify (
  编号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NULL,
  MAC VARCHAR(50) NULL,
  凭证号 INT NULL,
  类型 VARCHAR(20) NULL,
  打印字符串 VARCHAR(200) NULL,
  打印人 VARCHAR(20) NULL,
  打印时间 DATETIME NULL,
  PRIMARY KEY (编号),
  KEY ix_foodin_verify_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodout_verify LIKE foodin_verify;

CREATE TABLE IF NOT EXISTS foodotherin_verify LIKE foodin_verify;

-- The program issuing an invoice, one row per mark (开票中 / 电子开票中 row of foodin_verify): the
-- program's id, the voucher's invoice as the mark saw it, and the lease the program renews from the
-- server's clock while it works on the invoice.
CREATE TABLE IF NOT EXISTS foodin_issuing (
  分厂 VARCHAR(50) NOT NULL,
  凭证号 INT NOT NULL,
  类型 VARCHAR(20) NOT NULL,
  打印字符串 VARCHAR(200) NOT NULL,
  MAC VARCHAR(50) NOT NULL,
  程序 CHAR(36) NOT NULL,
  原发票号 VARCHAR(50) NOT NULL,
  原发票代码 VARCHAR(50) NOT NULL,
  原开票状态 INT NULL,
  租约 DATETIME NOT NULL,
  PRIMARY KEY (分厂, 凭证号, 类型, 打印字符串, MAC),
  KEY ix_foodin_issuing_program (程序)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The restores of tables that committed, one row each: its mark (written by its transaction only, so
-- that a restore whose answer was lost is found out by it), the table, the mode, and a digest of the
-- sheet it read (a second 追加 of the same sheet is asked first).
CREATE TABLE IF NOT EXISTS restore_mark (
  标记 CHAR(36) NOT NULL,
  数据表 VARCHAR(64) NOT NULL,
  方式 VARCHAR(10) NOT NULL,
  工作表摘要 CHAR(64) NOT NULL,
  时间 DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (标记),
  KEY ix_restore_mark_sheet (数据表, 工作表摘要)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Who holds the lock of a table's restore (a named lock of the server): the table and its name for the
-- clerk, the session that took it, the terminal, the clerk and since when; the mark of the restore's
-- COMMIT once sent (a session mark: while a session holds it, that COMMIT may still run, and the table
-- stays taken). A row whose session holds the lock no more, nor its mark, is left over.
CREATE TABLE IF NOT EXISTS restore_holder (
  数据表 VARCHAR(64) NOT NULL,
  表名 VARCHAR(64) NOT NULL,
  连接 BIGINT UNSIGNED NOT NULL,
  终端 VARCHAR(50) NOT NULL,
  操作员 VARCHAR(20) NOT NULL,
  开始 DATETIME NOT NULL,
  标记 CHAR(36) NULL,
  PRIMARY KEY (数据表)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Seals of the steps (cipher texts). A voucher number may come back after a deletion, so the
-- voucher key is an index, not a unique key.
CREATE TABLE IF NOT EXISTS foodin_key (
  编号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NULL,
  MAC VARCHAR(50) NULL,
  凭证号 INT NULL,
  密码1 VARCHAR(255) NULL,
  密码2 VARCHAR(255) NULL,
  密码3 VARCHAR(255) NULL,
  密码4 VARCHAR(255) NULL,
  PRIMARY KEY (编号),
  KEY ix_foodin_key_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodotherin_key LIKE foodin_key;

-- Modification requests. 功能描述: 检质修改, 重检复称, 空检复称, 凭证复打, 结算复打, 凭证删除.
-- 状态: 申请, 批准, 拒绝.
CREATE TABLE IF NOT EXISTS syslog_apply (
  编号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NULL,
  凭证号 INT NULL,
  功能描述 VARCHAR(20) NULL,
  状态 VARCHAR(10) NULL,
  申请人 VARCHAR(20) NULL,
  申请内容 TEXT NULL,
  申请时间 DATETIME NULL,
  审批人 VARCHAR(20) NULL,
  审批时间 DATETIME NULL,
  时间戳 DATETIME NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (编号),
  KEY ix_syslog_apply_voucher (分厂, 凭证号),
  KEY ix_syslog_apply_state (状态)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS syslog_apply_out LIKE syslog_apply;

CREATE TABLE IF NOT EXISTS syslog_apply_other LIKE syslog_apply;

-- Change log. 功能描述: 系统设置, 水分单价, 水分等级单价, 数据恢复. 修改人 is the login name.
CREATE TABLE IF NOT EXISTS syslog (
  编号 INT NOT NULL AUTO_INCREMENT,
  分厂 VARCHAR(50) NULL,
  功能描述 VARCHAR(20) NULL,
  修改人 VARCHAR(20) NULL,
  修改时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  修改内容 TEXT NULL,
  PRIMARY KEY (编号),
  KEY ix_syslog_function (功能描述, 修改时间)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Registered terminals by MAC text (upper-case hexadecimal pairs joined by colons).
CREATE TABLE IF NOT EXISTS 终端表 (
  MAC VARCHAR(50) NOT NULL,
  IP地址 VARCHAR(50) NULL,
  描述 VARCHAR(100) NULL,
  区域 VARCHAR(50) NULL,
  备注 VARCHAR(200) NULL,
  PRIMARY KEY (MAC)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The depot company (one row): its name is the branch name.
CREATE TABLE IF NOT EXISTS registercorp (
  公司名 VARCHAR(100) NOT NULL,
  税号 VARCHAR(50) NULL,
  PRIMARY KEY (公司名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- System parameters: numeric code, text value.
CREATE TABLE IF NOT EXISTS sysvexo (
  code INT NOT NULL,
  content VARCHAR(500) NULL,
  PRIMARY KEY (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Tables handled by the Excel backup and restore; key and generated columns separated by ";".
CREATE TABLE IF NOT EXISTS systbl (
  表英文名 VARCHAR(64) NOT NULL,
  表中文名 VARCHAR(31) NULL,
  关键字段 VARCHAR(200) NULL,
  自生成字段 VARCHAR(200) NULL,
  导出标记 SMALLINT NULL DEFAULT 0,
  导入标记 SMALLINT NULL DEFAULT 0,
  PRIMARY KEY (表英文名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Serial port of a device by device code (1004: ID-card reader).
CREATE TABLE IF NOT EXISTS comsetting (
  comid INT NOT NULL,
  comport VARCHAR(20) NULL,
  PRIMARY KEY (comid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Townships by county; a county row of its own has an empty 乡.
CREATE TABLE IF NOT EXISTS area (
  县 VARCHAR(20) NOT NULL,
  乡 VARCHAR(20) NOT NULL DEFAULT '',
  PRIMARY KEY (县, 乡)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodkind (
  原粮品名 VARCHAR(20) NOT NULL,
  PRIMARY KEY (原粮品名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS buykind (
  编号 INT NOT NULL AUTO_INCREMENT,
  收购性质 VARCHAR(40) NOT NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_buykind (收购性质)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodwet (
  编号 INT NOT NULL AUTO_INCREMENT,
  水分 DECIMAL(6,1) NOT NULL,
  顺序 INT NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_foodwet (水分)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodvolume (
  编号 INT NOT NULL AUTO_INCREMENT,
  容重 DECIMAL(6,1) NOT NULL,
  顺序 INT NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_foodvolume (容重)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Form by moisture range (both ends included) per variety and nature; the first matching row wins.
CREATE TABLE IF NOT EXISTS stock (
  编号 INT NOT NULL AUTO_INCREMENT,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  型态 VARCHAR(20) NULL,
  最小水分 DECIMAL(6,1) NULL,
  最大水分 DECIMAL(6,1) NULL,
  形态描述 VARCHAR(100) NULL,
  PRIMARY KEY (编号),
  KEY ix_stock_kind (原粮品名, 收购性质)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Grade by test-weight range (both ends included) per variety and nature.
CREATE TABLE IF NOT EXISTS foodlevel (
  编号 INT NOT NULL AUTO_INCREMENT,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  等级 VARCHAR(20) NULL,
  最大容重 DECIMAL(6,1) NULL,
  最小容重 DECIMAL(6,1) NULL,
  等级描述 VARCHAR(100) NULL,
  PRIMARY KEY (编号),
  KEY ix_foodlevel_kind (原粮品名, 收购性质)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Vehicle kinds with their minimum weight in kilograms.
CREATE TABLE IF NOT EXISTS cartype (
  编码 INT NOT NULL AUTO_INCREMENT,
  车马标志 VARCHAR(20) NOT NULL,
  最小重量 INT NULL,
  PRIMARY KEY (编码),
  UNIQUE KEY uk_cartype (车马标志)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodtype (
  原粮类型 VARCHAR(20) NOT NULL,
  PRIMARY KEY (原粮类型)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Price per tonne by moisture.
CREATE TABLE IF NOT EXISTS wetprice (
  编号 INT NOT NULL AUTO_INCREMENT,
  原粮品名 VARCHAR(20) NOT NULL,
  收购性质 VARCHAR(40) NOT NULL,
  水分 DECIMAL(6,1) NOT NULL,
  价格 DECIMAL(10,2) NULL,
  排序 INT NULL,
  时间戳 DATETIME NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_wetprice (原粮品名, 收购性质, 水分)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Price per tonne by moisture and grade.
CREATE TABLE IF NOT EXISTS wetVolumePrice (
  编号 INT NOT NULL AUTO_INCREMENT,
  原粮品名 VARCHAR(20) NOT NULL,
  收购性质 VARCHAR(40) NOT NULL,
  水分 DECIMAL(6,1) NOT NULL,
  等级 VARCHAR(20) NOT NULL DEFAULT '',
  价格 DECIMAL(10,2) NULL,
  排序 INT NULL,
  时间戳 DATETIME NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_wetvolumeprice (原粮品名, 收购性质, 等级, 水分)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS 司机表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  序号 VARCHAR(20) NULL,
  司机姓名 VARCHAR(20) NOT NULL,
  司机电话 VARCHAR(20) NULL,
  司机身份证 VARCHAR(20) NOT NULL DEFAULT '',
  司机驾驶证 VARCHAR(20) NULL,
  车牌号 VARCHAR(20) NULL,
  车马标志 VARCHAR(20) NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_driver (序号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS 目的地表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  目的地 VARCHAR(50) NOT NULL,
  接货人 VARCHAR(20) NOT NULL DEFAULT '',
  接货人电话 VARCHAR(20) NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_destination (目的地)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Settlement method groups: plans, conditions and the conditions of each plan
-- (the group window inserts two values, plan 编号 and condition id).
CREATE TABLE IF NOT EXISTS accountplan (
  编号 INT NOT NULL AUTO_INCREMENT,
  结算方案 VARCHAR(50) NULL,
  原粮品名 VARCHAR(20) NULL,
  收购性质 VARCHAR(40) NULL,
  等级 VARCHAR(20) NULL,
  PRIMARY KEY (编号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS accountcondition (
  accountid INT NOT NULL,
  accountname VARCHAR(50) NULL,
  PRIMARY KEY (accountid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS AccountGroup (
  编号 INT NOT NULL,
  AccountID INT NOT NULL,
  PRIMARY KEY (编号, AccountID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Users. 密码 is the cipher text of the password and compares byte for byte.
CREATE TABLE IF NOT EXISTS 用户表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  登录名 VARCHAR(20) NOT NULL,
  姓名 VARCHAR(20) NULL,
  密码 VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NULL,
  电话 VARCHAR(30) NULL,
  备注 VARCHAR(200) NULL,
  是否激活 CHAR(1) NULL DEFAULT '1',
  时间戳 DATETIME NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_user_login (登录名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS 角色表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  角色名 VARCHAR(20) NOT NULL,
  角色描述 VARCHAR(50) NULL,
  备注 VARCHAR(200) NULL,
  是否激活 CHAR(1) NULL DEFAULT '1',
  PRIMARY KEY (编号),
  UNIQUE KEY uk_role_name (角色名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS 用户角色表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  登录名 VARCHAR(20) NOT NULL,
  角色名 VARCHAR(20) NOT NULL,
  备注 VARCHAR(200) NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_user_role (登录名, 角色名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Modules: the main window's action of a module is "act" + 模块名; 模块描述 names its ribbon bar.
CREATE TABLE IF NOT EXISTS 模块表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  模块名 VARCHAR(50) NOT NULL,
  模块中文名 VARCHAR(50) NULL,
  模块描述 VARCHAR(50) NULL,
  模块父名 VARCHAR(50) NULL,
  排序 INT NULL,
  备注 VARCHAR(200) NULL,
  是否激活 CHAR(1) NULL DEFAULT '1',
  PRIMARY KEY (编号),
  UNIQUE KEY uk_module_name (模块名),
  UNIQUE KEY uk_module_caption (模块父名, 模块中文名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Right codes: read, edit, exec, excel.
CREATE TABLE IF NOT EXISTS 控制编码表 (
  控制编码 VARCHAR(20) NOT NULL,
  控制名 VARCHAR(20) NOT NULL,
  排序 INT NULL,
  PRIMARY KEY (控制编码),
  UNIQUE KEY uk_control_name (控制名)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS 模块控制表 (
  编号 INT NOT NULL AUTO_INCREMENT,
  模块名 VARCHAR(50) NOT NULL,
  控制编码 VARCHAR(20) NOT NULL,
  备注 VARCHAR(200) NULL,
  PRIMARY KEY (编号),
  UNIQUE KEY uk_module_control (模块名, 控制编码)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The rights behind v_actor_mod and v_user_mod: one row per role and per control a module offers.
-- Rows appear with 权限 '0' through the triggers below when a role or a module control is added.
-- Rows of a deleted role or control stay (unseen by the views) and come back with the role, so a
-- restore that deletes and re-inserts roles keeps their rights.
CREATE TABLE IF NOT EXISTS 角色权限表 (
  角色名 VARCHAR(20) NOT NULL,
  模块名 VARCHAR(50) NOT NULL,
  控制编码 VARCHAR(20) NOT NULL,
  权限 CHAR(1) NOT NULL DEFAULT '0',
  PRIMARY KEY (角色名, 模块名, 控制编码),
  KEY ix_role_rights_module (模块名, 控制编码)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE OR REPLACE TRIGGER trg_role_rights_new_role AFTER INSERT ON 角色表 FOR EACH ROW
  INSERT IGNORE INTO 角色权限表 (角色名, 模块名, 控制编码)
  SELECT NEW.角色名, mc.模块名, mc.控制编码 FROM 模块控制表 mc;

CREATE OR REPLACE TRIGGER trg_role_rights_new_control AFTER INSERT ON 模块控制表 FOR EACH ROW
  INSERT IGNORE INTO 角色权限表 (角色名, 模块名, 控制编码)
  SELECT r.角色名, NEW.模块名, NEW.控制编码 FROM 角色表 r;

-- Renaming a role, a module or a login name carries its rights and assignments along. A new name
-- that still holds rows (left by a deleted role or control) makes the rename fail as a whole.
CREATE OR REPLACE TRIGGER trg_role_rights_rename_role AFTER UPDATE ON 角色表 FOR EACH ROW
  UPDATE 角色权限表 SET 角色名 = NEW.角色名
  WHERE 角色名 = OLD.角色名 AND NEW.角色名 <> OLD.角色名;

CREATE OR REPLACE TRIGGER trg_user_roles_rename_role AFTER UPDATE ON 角色表 FOR EACH ROW
  UPDATE 用户角色表 SET 角色名 = NEW.角色名
  WHERE 角色名 = OLD.角色名 AND NEW.角色名 <> OLD.角色名;

CREATE OR REPLACE TRIGGER trg_module_controls_rename_module AFTER UPDATE ON 模块表 FOR EACH ROW
  UPDATE 模块控制表 SET 模块名 = NEW.模块名
  WHERE 模块名 = OLD.模块名 AND NEW.模块名 <> OLD.模块名;

CREATE OR REPLACE TRIGGER trg_role_rights_rename_module AFTER UPDATE ON 模块表 FOR EACH ROW
  UPDATE 角色权限表 SET 模块名 = NEW.模块名
  WHERE 模块名 = OLD.模块名 AND NEW.模块名 <> OLD.模块名;

CREATE OR REPLACE TRIGGER trg_user_roles_rename_user AFTER UPDATE ON 用户表 FOR EACH ROW
  UPDATE 用户角色表 SET 登录名 = NEW.登录名
  WHERE 登录名 = OLD.登录名 AND NEW.登录名 <> OLD.登录名;

-- A deleted user's roles go with it, so that a later user of the same name starts without them; a
-- restore that replaces the user's row (session variable @zv_restore set) keeps them.
CREATE OR REPLACE TRIGGER trg_user_roles_delete_user AFTER DELETE ON 用户表 FOR EACH ROW
  DELETE FROM 用户角色表 WHERE 登录名 = OLD.登录名 AND @zv_restore IS NULL;
