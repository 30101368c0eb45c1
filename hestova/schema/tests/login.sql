-- The login query compares 密码 byte for byte and only finds active users in active roles.
-- Prints a row per case whose count differs.

SET NAMES utf8mb4;

INSERT INTO 角色表 (角色名, 角色描述, 是否激活) VALUES ('201', '化验员', '1'), ('202', '司磅员', '0');
INSERT INTO 用户表 (登录名, 姓名, 密码, 是否激活) VALUES
  ('zhang', '张三', 'aBc9+/Q=', '1'),
  ('li', '李四', 'Zm9vYmFy', '0');
INSERT INTO 用户角色表 (登录名, 角色名) VALUES ('zhang', '201'), ('zhang', '202'), ('li', '201');

CREATE TEMPORARY TABLE cases (note VARCHAR(80), login VARCHAR(20), cipher VARCHAR(255), expected INT);
INSERT INTO cases VALUES
  ('same cipher text', 'zhang', 'aBc9+/Q=', 1),
  ('other letter case', 'zhang', 'abc9+/q=', 0),
  ('upper case', 'zhang', 'ABC9+/Q=', 0),
  ('trailing blank', 'zhang', 'aBc9+/Q= ', 0),
  ('empty text', 'zhang', '', 0),
  ('inactive user', 'li', 'Zm9vYmFy', 0),
  ('built-in user without password, empty text', '11', '', 0),
  ('built-in user without password, NULL', '11', NULL, 0);

SELECT c.note, c.expected, COUNT(v.登录名) AS found
FROM cases c
LEFT JOIN v_useractor v ON v.登录名 = c.login AND v.密码 = c.cipher
GROUP BY c.note, c.expected
HAVING found <> c.expected;

-- The same with the value in the statement, as the login sends it.
SELECT 'literal in other letter case', COUNT(*) AS found FROM v_useractor
WHERE 登录名='zhang' and  密码='ABC9+/Q=' HAVING found <> 0;
SELECT 'literal', COUNT(*) AS found FROM v_useractor
WHERE 登录名='zhang' and  密码='aBc9+/Q=' HAVING found <> 1;

-- The inactive role gives no row; the active one gives its description.
SELECT 'roles of zhang', GROUP_CONCAT(角色描述 ORDER BY 角色名) AS roles FROM v_useractor
WHERE 登录名 = 'zhang' HAVING NOT roles <=> '化验员';

-- The column keeps its binary collation (no padding) whatever the table default.
SELECT table_name, column_name, collation_name FROM information_schema.columns
WHERE table_schema = DATABASE() AND ((table_name = '用户表' AND column_name = '密码')
   OR (table_name = 'v_useractor' AND column_name = '密码'))
  AND collation_name <> 'utf8mb4_nopad_bin';
