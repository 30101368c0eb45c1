-- The central database of the transfer programs (after tables.sql and views.sql, which give it
-- the live voucher tables and the insert views v_foodin_add, v_foodout_add, v_foodotherin_add).
--
-- Per voucher kind:
--   <kind>_upload              rows sent by the branches, numbered by 服务器流水号
--   v_<kind>_upload_from1      the branches insert 上传时间, 上传IP and every voucher column here
--   v_<kind>_upload_to1        the upload rows shaped for v_<kind>_add, oldest first, unmarked (live
--                              and downloaded rows are never sent back)
--   <kind>_upload_log          every processed upload row, filled through v_<kind>_upload_log_a1
--   <kind>_archive             every live row an upload replaced, filled through v_<kind>_upload_log_a2
-- The upload, log and archive tables take the columns of the live tables when they are created.

SET NAMES utf8mb4;

-- Branch accounts of the upload; passwd compares byte for byte.
CREATE TABLE IF NOT EXISTS remoteUser (
  user VARCHAR(50) NOT NULL,
  passwd VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NULL,
  PRIMARY KEY (user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS foodin_upload (
  服务器流水号 INT NOT NULL AUTO_INCREMENT,
  上传时间 DATETIME NULL,
  上传IP VARCHAR(100) NULL,
  PRIMARY KEY (服务器流水号),
  KEY ix_foodin_upload_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodin WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodout_upload (
  服务器流水号 INT NOT NULL AUTO_INCREMENT,
  上传时间 DATETIME NULL,
  上传IP VARCHAR(100) NULL,
  PRIMARY KEY (服务器流水号),
  KEY ix_foodout_upload_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodout WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodotherin_upload (
  服务器流水号 INT NOT NULL AUTO_INCREMENT,
  上传时间 DATETIME NULL,
  上传IP VARCHAR(100) NULL,
  PRIMARY KEY (服务器流水号),
  KEY ix_foodotherin_upload_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodotherin WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodin_upload_log (
  日志编号 BIGINT NOT NULL AUTO_INCREMENT,
  处理时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (日志编号),
  KEY ix_foodin_upload_log_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodin_upload WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodout_upload_log (
  日志编号 BIGINT NOT NULL AUTO_INCREMENT,
  处理时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (日志编号),
  KEY ix_foodout_upload_log_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodout_upload WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodotherin_upload_log (
  日志编号 BIGINT NOT NULL AUTO_INCREMENT,
  处理时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (日志编号),
  KEY ix_foodotherin_upload_log_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodotherin_upload WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodin_archive (
  归档编号 BIGINT NOT NULL AUTO_INCREMENT,
  归档时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (归档编号),
  KEY ix_foodin_archive_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodin WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodout_archive (
  归档编号 BIGINT NOT NULL AUTO_INCREMENT,
  归档时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (归档编号),
  KEY ix_foodout_archive_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodout WHERE FALSE;

CREATE TABLE IF NOT EXISTS foodotherin_archive (
  归档编号 BIGINT NOT NULL AUTO_INCREMENT,
  归档时间 DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (归档编号),
  KEY ix_foodotherin_archive_voucher (分厂, 凭证号)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
SELECT * FROM foodotherin WHERE FALSE;

CREATE OR REPLACE VIEW v_foodin_upload_from1 AS SELECT * FROM foodin_upload;

CREATE OR REPLACE VIEW v_foodout_upload_from1 AS SELECT * FROM foodout_upload;

CREATE OR REPLACE VIEW v_foodotherin_upload_from1 AS SELECT * FROM foodotherin_upload;

CREATE OR REPLACE VIEW v_foodin_upload_to1 AS
SELECT 分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, 水分, 容重, 等级, 杂质, 型态, 姓名,
  身份证, 地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, 样品, 水扣重, 杂扣重,
  其它扣重, 取值方式, 取值单价, 实际单价, 结算方案, 卸车费, 运费补贴, 扣整晒费, 检验员, 录入员, 毛重员,
  皮重员, 结算员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间, 是否重新毛重, 是否重新皮重, 是否重打凭证,
  是否重打结算, 是否检质修改, 是否毛重修改, 是否皮重修改, 流程号, 流程号2, 生霉, 损伤粒, 不完善粒, 互混,
  黄粒米, 整精米, 谷外糙米, 重检MAC, 空检MAC, 结算MAC, 时间戳, 发票号, 发票代码, 开票状态, f1, f2, f3,
  f4, f5, f6, f7, f8, f9, f10, 0 AS flag1, flag2, flag3, 实际水分, 标准水分, 标准单价, 扣量标准, 水扣量,
  卸车费标准, flagn, 水分扣价, 出米率, 类型一, 类型二, 仓库, 货位, 出糙率, 专区, 热损伤粒
FROM foodin_upload ORDER BY 服务器流水号;

CREATE OR REPLACE VIEW v_foodout_upload_to1 AS
SELECT 分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 库房, 车马标志, 车牌号, 司机姓名,
  司机身份证, 司机驾驶证, 司机电话, 目的地, 接货人, 接货人电话, 实际单价, 毛重, 皮重, 录入员,
  凭证录入时间, MAC, 皮重员, 皮重时间, 空检MAC, 毛重员, 毛重时间, 重检MAC, 流程号, 0 AS flag1, f1, f5,
  是否重新毛重, 是否重新皮重, 是否重打凭证, 是否检质修改, 是否毛重修改, 是否皮重修改, 结算时间
FROM foodout_upload ORDER BY 服务器流水号;

CREATE OR REPLACE VIEW v_foodotherin_upload_to1 AS
SELECT 分厂, 凭证号, 原粮品名, 收购性质, 型态, 水分, 容重, 等级, 杂质, 原粮类型, 来源地, 库房, 车马标志,
  车牌号, 司机姓名, 司机身份证, 司机驾驶证, 司机电话, 实际单价, 毛重, 皮重, 录入员, 凭证录入时间, MAC,
  毛重员, 毛重时间, 重检MAC, 皮重员, 皮重时间, 空检MAC, 流程号, 0 AS flag1, f1, 是否重新毛重, 是否重新皮重,
  是否重打凭证, 是否检质修改, 是否毛重修改, 是否皮重修改, 结算时间
FROM foodotherin_upload ORDER BY 服务器流水号;

CREATE OR REPLACE VIEW v_foodin_upload_log_a1 AS SELECT * FROM foodin_upload_log;

CREATE OR REPLACE VIEW v_foodout_upload_log_a1 AS SELECT * FROM foodout_upload_log;

CREATE OR REPLACE VIEW v_foodotherin_upload_log_a1 AS SELECT * FROM foodotherin_upload_log;

CREATE OR REPLACE VIEW v_foodin_upload_log_a2 AS SELECT * FROM foodin_archive;

CREATE OR REPLACE VIEW v_foodout_upload_log_a2 AS SELECT * FROM foodout_archive;

CREATE OR REPLACE VIEW v_foodotherin_upload_log_a2 AS SELECT * FROM foodotherin_archive;
