-- The seed rows: system parameters with their defaults, modules on the ribbon's bars with every
-- control, the administrator role and user, and a table dictionary that names real columns.
-- Prints a row per difference.

SET NAMES utf8mb4;

CREATE TEMPORARY TABLE expected_parameters (code INT PRIMARY KEY, content VARCHAR(50));
INSERT INTO expected_parameters VALUES
  (1002, '0'), (1003, '0'), (1004, '0'), (1005, '10000'), (1006, '0'), (1007, '0'), (1010, '0'),
  (1020, '14'), (1021, '1.2'), (1022, '1.0'), (1023, '_复打'), (1025, '等级+水分'), (1026, '2'),
  (1027, '0'), (1028, '3'), (1029, '标准单价'), (1101, '1'), (1102, ''), (1103, ''), (4001, ''),
  (4002, ''), (10011, '1'), (10012, '1'), (10013, '1'), (20011, '1'), (20012, '1'), (20013, '1'),
  (30011, '1'), (30012, '1'), (30013, '1');

SELECT 'parameter', e.code, e.content AS expected, s.content AS actual
FROM expected_parameters e LEFT JOIN sysvexo s ON s.code = e.code
WHERE NOT s.content <=> e.content;
SELECT 'unexpected parameter', code FROM sysvexo WHERE code NOT IN (SELECT code FROM expected_parameters);

SELECT 'grain types of the day report', COUNT(*) AS n FROM foodtype
WHERE 原粮类型 IN ('干粮', '潮粮', '筛漏子') HAVING n <> 3;

-- Every module a window asks about.
CREATE TEMPORARY TABLE asked_modules (模块名 VARCHAR(50) PRIMARY KEY);
INSERT INTO asked_modules VALUES
  ('Luru'), ('Out_Luru'), ('other_Luru'), ('PZlook'), ('Out_PZlook'), ('Other_PZlook'), ('RKJS'),
  ('Apply'), ('Out_Apply'), ('Other_Apply'), ('ReportInOut'), ('ReportInOut_detail'),
  ('Out_ReportInOut'), ('Out_ReportInOut_detail'), ('Other_Report'), ('Other_Report_detail'),
  ('Report_Dist'), ('Base_CMBZ'), ('Base_corp'), ('Base_DJ'), ('Base_MDD'), ('Base_RZ'), ('Base_SF'),
  ('Base_SGXZ'), ('Base_Siji'), ('Base_XT'), ('Base_YLLX'), ('Base_YLPM'), ('Base_SF_Danjia'),
  ('Base_SFRZ_Danjia'), ('Account_Group'), ('Terminal'), ('Sys_vexo'), ('Sys_User'), ('Sys_Actor'),
  ('Sys_Mod'), ('Sys_User_Actor'), ('Sys_Mod_Con'), ('Sys_User_Mod_Con');
SELECT 'module missing', a.模块名 FROM asked_modules a
WHERE NOT EXISTS (SELECT 1 FROM 模块表 m WHERE BINARY m.模块名 = BINARY a.模块名);

-- Bars of the main window's ribbon.
SELECT 'unknown ribbon bar', 模块名, 模块描述 FROM 模块表
WHERE BINARY 模块描述 NOT IN ('dxBarRK', 'dxBarBase', 'dxBarAuth_User', 'dxBarSys', 'dxBarAuth_Mod',
  'dxBarAuth_Control', 'dxBarRK_Stat', 'dxBaRK_PZ', 'dxBarLog', 'dxBarAccount', 'dxBarPZ_Update',
  'barImportExport', 'dxBarCK', 'dxBarCK_Stat', 'dxBarOutPZ', 'dxBarWG', 'dxBarWG_Stat', 'dxBarWG_PZ',
  'dxBarAbout');
SELECT 'module without a tab, caption or order', 模块名 FROM 模块表
WHERE 模块父名 NOT IN ('粮食入库', '粮食出库', '外购粮食', '基础信息', '权限信息', '日志信息', '系统信息')
   OR IFNULL(模块中文名, '') = '' OR 排序 IS NULL OR NOT 是否激活 <=> '1';

SELECT 'control codes', GROUP_CONCAT(控制编码 ORDER BY 排序) AS codes FROM 控制编码表
HAVING NOT codes <=> 'read,edit,exec,excel';
SELECT 'module controls', m.模块名, COUNT(mc.控制编码) AS n FROM 模块表 m
LEFT JOIN 模块控制表 mc ON mc.模块名 = m.模块名 GROUP BY m.模块名 HAVING n <> 4;

-- Administrator: role 101 with every right, user 11 in it, without a password.
SELECT 'role 101', 角色描述, 是否激活 FROM 角色表 WHERE 角色名 = '101' AND NOT (角色描述 = '管理员' AND 是否激活 = '1');
SELECT 'rights of 101', COUNT(*) AS n, SUM(权限 = '1') AS granted FROM v_actor_mod WHERE 角色名 = '101'
HAVING NOT (n = (SELECT COUNT(*) FROM 模块控制表) AND granted = n);
SELECT 'rights of 11', COUNT(*) AS n FROM v_user_mod WHERE 登录名 = '11' AND 权限 = '1'
HAVING n <> (SELECT COUNT(*) FROM 模块控制表);
SELECT 'user 11', 密码, 是否激活 FROM 用户表 WHERE 登录名 = '11' AND NOT (密码 IS NULL AND 是否激活 = '1');
SELECT 'user 11 missing' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM 用户角色表 WHERE 登录名 = '11' AND 角色名 = '101');
SELECT 'an administrator right level', COUNT(DISTINCT 控制编码) AS n FROM v_user_mod
WHERE 登录名='11' and 权限='1' and 模块名='Sys_vexo' HAVING n <> 4;

-- The table dictionary names tables and columns that exist.
SELECT 'dictionary names a missing column', s.表英文名, j.col
FROM systbl s
JOIN JSON_TABLE(CONCAT('["', REPLACE(CONCAT_WS(';', NULLIF(s.关键字段, ''), NULLIF(s.自生成字段, '')), ';', '","'), '"]'),
  '$[*]' COLUMNS (col VARCHAR(64) PATH '$')) j
WHERE j.col <> '' AND NOT EXISTS (SELECT 1 FROM information_schema.columns c
  WHERE c.table_schema = DATABASE() AND c.table_name = s.表英文名 AND c.column_name = j.col
     OR c.table_schema = DATABASE() AND s.表英文名 = 'v_foodin_add' AND c.table_name = 'foodin'
        AND c.column_name = j.col);
SELECT 'dictionary row without keys', 表英文名 FROM systbl WHERE IFNULL(关键字段, '') = '';
