-- Rights: v_actor_mod holds a row per role, module and control, its 权限 is updated through the
-- view and v_user_mod follows. Prints a row per difference.

SET NAMES utf8mb4;

INSERT INTO 角色表 (角色名, 角色描述) VALUES ('301', '检斤员');
INSERT INTO 用户表 (登录名, 姓名, 密码) VALUES ('wang', '王五', 'x');
INSERT INTO 用户角色表 (登录名, 角色名) VALUES ('wang', '301');

-- A new role gets a row for every module control, without rights.
SELECT 'new role rows', COUNT(*) AS n, SUM(权限 = '1') AS granted FROM v_actor_mod WHERE 角色名 = '301'
HAVING NOT (n = (SELECT COUNT(*) FROM 模块控制表) AND granted = 0);

-- The rights tree's save statement changes exactly one stored right.
UPDATE v_actor_mod SET 权限='1'
WHERE  模块中文名 = '质检录入' and  控制名 = '修改' and  模块父名 = '粮食入库' and  角色名 = '301';
SELECT 'granted through the view', COUNT(*) AS n FROM 角色权限表
WHERE 角色名 = '301' AND 权限 = '1' HAVING NOT n <=> 1;
SELECT 'stored right', 权限 FROM 角色权限表
WHERE 角色名 = '301' AND 模块名 = 'Luru' AND 控制编码 = 'edit' AND NOT 权限 <=> '1';
SELECT 'user right', GROUP_CONCAT(DISTINCT 控制编码) AS codes FROM v_user_mod
WHERE 登录名 = 'wang' AND 权限 = '1' AND 模块名 = 'Luru' HAVING NOT codes <=> 'edit';

-- Revoking one of the administrator's rights.
UPDATE v_actor_mod SET 权限='0'
WHERE  模块中文名 = '系统设置' and  控制名 = '导出' and  模块父名 = '系统信息' and  角色名 = '101';
SELECT 'revoked', 权限 FROM v_user_mod
WHERE 登录名 = '11' AND 模块名 = 'Sys_vexo' AND 控制编码 = 'excel' AND NOT 权限 <=> '0';

-- With several roles a user holds a right when any active role holds it, once per control.
INSERT INTO 用户角色表 (登录名, 角色名) VALUES ('wang', '101');
SELECT 'two roles', COUNT(*) AS n FROM v_user_mod WHERE 登录名 = 'wang' AND 模块名 = 'Luru'
HAVING NOT n <=> (SELECT COUNT(*) FROM 模块控制表 WHERE 模块名 = 'Luru');
SELECT 'two roles, granted', 权限 FROM v_user_mod
WHERE 登录名 = 'wang' AND 模块名 = 'Sys_vexo' AND 控制编码 = 'read' AND NOT 权限 <=> '1';
UPDATE 角色表 SET 是否激活 = '0' WHERE 角色名 = '101';
SELECT 'inactive role grants nothing', 权限 FROM v_user_mod
WHERE 登录名 = 'wang' AND 模块名 = 'Sys_vexo' AND 控制编码 = 'read' AND NOT 权限 <=> '0';
UPDATE 角色表 SET 是否激活 = '1' WHERE 角色名 = '101';

-- A control added to a module appears for every role, without rights.
INSERT INTO 模块表 (模块名, 模块中文名, 模块描述, 模块父名, 排序) VALUES ('Extra', '附加', 'dxBarSys', '系统信息', 99);
INSERT INTO 模块控制表 (模块名, 控制编码) VALUES ('Extra', 'read');
SELECT 'new control rows', COUNT(*) AS n, SUM(权限 = '1') AS granted FROM v_actor_mod WHERE 模块名 = 'Extra'
HAVING NOT (n = (SELECT COUNT(*) FROM 角色表) AND granted = 0);

-- Renaming a role keeps its rights and its users.
UPDATE 角色表 SET 角色名 = '302' WHERE 角色名 = '301';
SELECT 'renamed role right', 权限 FROM v_actor_mod
WHERE 角色名 = '302' AND 模块名 = 'Luru' AND 控制编码 = 'edit' AND NOT 权限 <=> '1';
SELECT 'renamed role users', COUNT(*) AS n FROM 用户角色表 WHERE 登录名 = 'wang' AND 角色名 = '302' HAVING n <> 1;

-- A role deleted and restored (as the Excel restore does) gets its rights back.
DELETE FROM 角色表 WHERE 角色名 = '302';
SELECT 'deleted role still in the view', COUNT(*) AS n FROM v_actor_mod WHERE 角色名 = '302' HAVING n <> 0;
INSERT INTO 角色表 (角色名, 角色描述) VALUES ('302', '检斤员');
SELECT 'restored role right', 权限 FROM v_actor_mod
WHERE 角色名 = '302' AND 模块名 = 'Luru' AND 控制编码 = 'edit' AND NOT 权限 <=> '1';

-- Right level of the ribbon: the codes of a user and module, and the hidden modules and bars.
DELETE FROM 用户角色表 WHERE 登录名 = 'wang' AND 角色名 = '101';
SELECT 'hidden modules of wang', COUNT(*) AS n FROM 模块表
WHERE 模块名 not in ( select distinct 模块名 from v_user_mod where 登录名='wang' and 权限='1')
HAVING n <> (SELECT COUNT(*) - 1 FROM 模块表);
SELECT 'visible bars of wang', GROUP_CONCAT(DISTINCT 模块描述) AS bars FROM 模块表
WHERE 模块描述 in ( select distinct 模块描述 from v_user_mod a, 模块表 b
  where  a.模块名=b.模块名 and 登录名='wang' and 权限='1')
HAVING NOT bars <=> 'dxBarRK';

-- Deleting a user takes its roles along: a user created later under the same name has none.
INSERT INTO 用户角色表 (登录名, 角色名) VALUES ('wang', '101');
DELETE FROM 用户表 WHERE 登录名 = 'wang';
INSERT INTO 用户表 (登录名, 姓名, 密码) VALUES ('wang', '新王五', 'y');
SELECT 'roles of a re-created user', COUNT(*) AS n FROM 用户角色表 WHERE 登录名 = 'wang' HAVING n <> 0;
