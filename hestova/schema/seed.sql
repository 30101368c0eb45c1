-- Rows every depot database starts with (after tables.sql and views.sql): system parameters,
-- the external-purchase grain types, modules and their controls, the administrator role "101" with
-- every right, the built-in user "11" and the table dictionary of the Excel backup.
-- A row goes in only where the table holds no row of its natural key (sysvexo by code, 模块表 by
-- 模块名, ...), with or without a key on the table, so a depot's own rows are kept as they are and
-- never doubled. User "11" goes only into a database without users, and has no password here, so
-- nobody can log in as "11" until one is set.

SET NAMES utf8mb4;

INSERT INTO sysvexo (code, content)
WITH v (code, content) AS (VALUES
  (1002, '0'),
  (1003, '0'),
  (1004, '0'),
  (1005, '10000'),
  (1006, '0'),
  (1007, '0'),
  (1010, '0'),
  (1020, '14'),
  (1021, '1.2'),
  (1022, '1.0'),
  (1023, '_复打'),
  (1025, '等级+水分'),
  (1026, '2'),
  (1027, '0'),
  (1028, '3'),
  (1029, '标准单价'),
  (1101, '1'),
  (1102, ''),
  (1103, ''),
  (4001, ''),
  (4002, ''),
  (10011, '1'),
  (10012, '1'),
  (10013, '1'),
  (20011, '1'),
  (20012, '1'),
  (20013, '1'),
  (30011, '1'),
  (30012, '1'),
  (30013, '1'))
SELECT code, content FROM v WHERE NOT EXISTS (SELECT 1 FROM sysvexo s WHERE s.code = v.code);

-- The grain types of external purchases that the day report lists.
INSERT INTO foodtype (原粮类型)
WITH v (原粮类型) AS (VALUES ('干粮'), ('潮粮'), ('筛漏子'))
SELECT 原粮类型 FROM v WHERE NOT EXISTS (SELECT 1 FROM foodtype s WHERE s.原粮类型 = v.原粮类型);

INSERT INTO 控制编码表 (控制编码, 控制名, 排序)
WITH v (控制编码, 控制名, 排序) AS (VALUES
  ('read', '浏览', 1),
  ('edit', '修改', 2),
  ('exec', '执行', 3),
  ('excel', '导出', 4))
SELECT 控制编码, 控制名, 排序 FROM v WHERE NOT EXISTS (SELECT 1 FROM 控制编码表 s WHERE s.控制编码 = v.控制编码);

-- Modules by ribbon tab (模块父名) and ribbon bar (模块描述).
INSERT INTO 模块表 (模块名, 模块中文名, 模块描述, 模块父名, 排序)
WITH v (模块名, 模块中文名, 模块描述, 模块父名, 排序) AS (VALUES
  ('Luru', '质检录入', 'dxBarRK', '粮食入库', 1),
  ('RKZJ', '重检', 'dxBarRK', '粮食入库', 2),
  ('RKKJ', '空检', 'dxBarRK', '粮食入库', 3),
  ('RKJS', '结算', 'dxBarRK', '粮食入库', 4),
  ('RKFP', '开票', 'dxBarRK', '粮食入库', 5),
  ('RKTP', '退票', 'dxBarRK', '粮食入库', 6),
  ('PZlook', '凭证浏览', 'dxBaRK_PZ', '粮食入库', 7),
  ('ReportInOut', '收支统计报表', 'dxBarRK_Stat', '粮食入库', 8),
  ('ReportInOut_detail', '收支详细报表', 'dxBarRK_Stat', '粮食入库', 9),
  ('Report_Dist', '入库分布报表', 'dxBarRK_Stat', '粮食入库', 10),
  ('DayReportRK', '日统计', 'dxBarRK_Stat', '粮食入库', 11),
  ('Out_Luru', '出库录入', 'dxBarCK', '粮食出库', 1),
  ('Out_KJ', '出库进车检', 'dxBarCK', '粮食出库', 2),
  ('Out_ZJ', '出库出车检', 'dxBarCK', '粮食出库', 3),
  ('Out_PZlook', '出库凭证', 'dxBarOutPZ', '粮食出库', 4),
  ('Out_ReportInOut', '出库统计报表', 'dxBarCK_Stat', '粮食出库', 5),
  ('Out_ReportInOut_detail', '出库详细报表', 'dxBarCK_Stat', '粮食出库', 6),
  ('DayReportCK', '出库日统计', 'dxBarCK_Stat', '粮食出库', 7),
  ('other_Luru', '外购录入', 'dxBarWG', '外购粮食', 1),
  ('Other_ZJ', '外购重检', 'dxBarWG', '外购粮食', 2),
  ('Other_KJ', '外购空检', 'dxBarWG', '外购粮食', 3),
  ('Other_PZlook', '外购凭证', 'dxBarWG_PZ', '外购粮食', 4),
  ('Other_Report', '外购统计报表', 'dxBarWG_Stat', '外购粮食', 5),
  ('Other_Report_detail', '外购详细报表', 'dxBarWG_Stat', '外购粮食', 6),
  ('DayReportWG', '外购日统计', 'dxBarWG_Stat', '外购粮食', 7),
  ('Base_SGXZ', '收购性质', 'dxBarBase', '基础信息', 1),
  ('Base_YLPM', '原粮品名', 'dxBarBase', '基础信息', 2),
  ('Base_corp', '公司税号', 'dxBarBase', '基础信息', 3),
  ('Base_CMBZ', '车马标志', 'dxBarBase', '基础信息', 4),
  ('Base_SF', '水分信息', 'dxBarBase', '基础信息', 5),
  ('Base_RZ', '容重信息', 'dxBarBase', '基础信息', 6),
  ('Base_XT', '型态信息', 'dxBarBase', '基础信息', 7),
  ('Base_DJ', '等级信息', 'dxBarBase', '基础信息', 8),
  ('Base_SF_Danjia', '水分->单价', 'dxBarBase', '基础信息', 9),
  ('Base_SFRZ_Danjia', '水分+等级->单价', 'dxBarBase', '基础信息', 10),
  ('Base_Siji', '司机', 'dxBarBase', '基础信息', 11),
  ('Base_MDD', '目的地', 'dxBarBase', '基础信息', 12),
  ('Base_YLLX', '原粮类型', 'dxBarBase', '基础信息', 13),
  ('Account_Group', '结算办法', 'dxBarAccount', '基础信息', 14),
  ('Sys_UpdPasswd', '修改密码', 'dxBarAuth_User', '权限信息', 1),
  ('Sys_User', '用户信息', 'dxBarAuth_User', '权限信息', 2),
  ('Sys_Actor', '角色信息', 'dxBarAuth_User', '权限信息', 3),
  ('Sys_User_Actor', '用户-角色', 'dxBarAuth_User', '权限信息', 4),
  ('Sys_Mod', '模块信息', 'dxBarAuth_Mod', '权限信息', 5),
  ('Sys_Mod_Con', '模块控制', 'dxBarAuth_Mod', '权限信息', 6),
  ('Sys_User_Mod_Con', '角色-模块-控制', 'dxBarAuth_Control', '权限信息', 7),
  ('Log_PZ_Danjia', '凭证单价修改', 'dxBarLog', '日志信息', 1),
  ('Log_SF_danjia', '水分->单价修改', 'dxBarLog', '日志信息', 2),
  ('Log_SFRZ_Danjia', '水分+等级->单价修改', 'dxBarLog', '日志信息', 3),
  ('Apply', '入库申请批复', 'dxBarPZ_Update', '日志信息', 4),
  ('Out_Apply', '出库申请批复', 'dxBarPZ_Update', '日志信息', 5),
  ('Other_Apply', '外购申请批复', 'dxBarPZ_Update', '日志信息', 6),
  ('Sys_skn', '皮肤设置', 'dxBarSys', '系统信息', 1),
  ('ComSet', '地磅设置', 'dxBarSys', '系统信息', 2),
  ('IDCard', '身份证阅读器', 'dxBarSys', '系统信息', 3),
  ('MsgSet', '短消息设置', 'dxBarSys', '系统信息', 4),
  ('Sys_vexo', '系统设置', 'dxBarSys', '系统信息', 5),
  ('ReportDesign', '报表设计', 'dxBarSys', '系统信息', 6),
  ('Terminal', '终端设置', 'dxBarSys', '系统信息', 7),
  ('TestPrint', '打印测试', 'dxBarSys', '系统信息', 8),
  ('DataExport', '数据备份', 'barImportExport', '系统信息', 9),
  ('DataImport', '数据恢复', 'barImportExport', '系统信息', 10),
  ('Upload', '上传', 'barImportExport', '系统信息', 11))
SELECT 模块名, 模块中文名, 模块描述, 模块父名, 排序 FROM v WHERE NOT EXISTS (SELECT 1 FROM 模块表 s WHERE s.模块名 = v.模块名);

INSERT INTO 角色表 (角色名, 角色描述, 是否激活)
WITH v (角色名, 角色描述, 是否激活) AS (VALUES ('101', '管理员', '1'))
SELECT 角色名, 角色描述, 是否激活 FROM v WHERE NOT EXISTS (SELECT 1 FROM 角色表 s WHERE s.角色名 = v.角色名);

-- The administrator's rights go in before the module controls, so that a fresh database grants
-- them all while a database that already holds them keeps what was set since.
INSERT INTO 角色权限表 (角色名, 模块名, 控制编码, 权限)
SELECT '101', m.模块名, c.控制编码, '1' FROM 模块表 m CROSS JOIN 控制编码表 c
WHERE NOT EXISTS (SELECT 1 FROM 角色权限表 s WHERE s.角色名 = '101' AND s.模块名 = m.模块名 AND s.控制编码 = c.控制编码);

-- A module without controls gets every one; the controls a database chose for a module stay.
INSERT INTO 模块控制表 (模块名, 控制编码)
SELECT m.模块名, c.控制编码 FROM 模块表 m CROSS JOIN 控制编码表 c
WHERE NOT EXISTS (SELECT 1 FROM 模块控制表 s WHERE s.模块名 = m.模块名);

-- The administrator's role first, while the database still tells whether it has users.
INSERT INTO 用户角色表 (登录名, 角色名)
SELECT '11', '101' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM 用户表) AND NOT EXISTS (SELECT 1 FROM 用户角色表 WHERE 登录名 = '11' AND 角色名 = '101');

INSERT INTO 用户表 (登录名, 姓名, 密码, 是否激活)
SELECT '11', '管理员', NULL, '1' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM 用户表);

-- Tables of the Excel backup and restore; v_foodin_add is the upload form's target.
INSERT INTO systbl (表英文名, 表中文名, 关键字段, 自生成字段, 导出标记, 导入标记)
WITH v (表英文名, 表中文名, 关键字段, 自生成字段, 导出标记, 导入标记) AS (VALUES
  ('foodin', '入库凭证', '分厂;凭证号', '流水号', 1, 1),
  ('foodout', '出库凭证', '分厂;凭证号', '流水号', 1, 1),
  ('foodotherin', '外购凭证', '分厂;凭证号', '流水号', 1, 1),
  ('wetprice', '水分单价', '原粮品名;收购性质;水分', '编号', 1, 1),
  ('wetvolumeprice', '水分等级单价', '原粮品名;收购性质;等级;水分', '编号', 1, 1),
  ('foodkind', '原粮品名', '原粮品名', '', 1, 1),
  ('buykind', '收购性质', '收购性质', '编号', 1, 1),
  ('foodwet', '水分', '水分', '编号', 1, 1),
  ('foodvolume', '容重', '容重', '编号', 1, 1),
  ('stock', '型态', '原粮品名;收购性质;型态', '编号', 1, 1),
  ('foodlevel', '等级', '原粮品名;收购性质;等级', '编号', 1, 1),
  ('cartype', '车马标志', '车马标志', '编码', 1, 1),
  ('foodtype', '原粮类型', '原粮类型', '', 1, 1),
  ('area', '县乡', '县;乡', '', 1, 1),
  ('司机表', '司机', '序号', '编号', 1, 1),
  ('目的地表', '目的地', '目的地', '编号', 1, 1),
  ('registercorp', '公司税号', '公司名', '', 1, 1),
  ('终端表', '终端', 'MAC', '', 1, 1),
  ('sysvexo', '系统参数', 'code', '', 1, 1),
  ('用户表', '用户表', '登录名', '编号', 1, 1),
  ('角色表', '角色表', '角色名', '编号', 1, 1),
  ('用户角色表', '用户角色表', '登录名;角色名', '编号', 1, 1),
  ('v_foodin_add', '入库上传', '分厂;凭证号', '流水号', 0, 0))
SELECT 表英文名, 表中文名, 关键字段, 自生成字段, 导出标记, 导入标记 FROM v WHERE NOT EXISTS (SELECT 1 FROM systbl s WHERE s.表英文名 = v.表英文名);
