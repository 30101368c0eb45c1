-- A voucher number is unique within its branch in each voucher table; other branches may
-- use the same number. Prints a row per table whose rows are not as expected.

SET NAMES utf8mb4;

INSERT INTO foodin (分厂, 凭证号, 姓名) VALUES ('A', 7, 'first'), ('B', 7, 'other branch');
INSERT IGNORE INTO foodin (分厂, 凭证号, 姓名) VALUES ('A', 7, 'duplicate');
INSERT INTO foodout (分厂, 凭证号, 司机姓名) VALUES ('A', 7, 'first'), ('B', 7, 'other branch');
INSERT IGNORE INTO foodout (分厂, 凭证号, 司机姓名) VALUES ('A', 7, 'duplicate');
INSERT INTO foodotherin (分厂, 凭证号, 司机姓名) VALUES ('A', 7, 'first'), ('B', 7, 'other branch');
INSERT IGNORE INTO foodotherin (分厂, 凭证号, 司机姓名) VALUES ('A', 7, 'duplicate');

SELECT 'foodin', GROUP_CONCAT(分厂, 凭证号, 姓名 ORDER BY 分厂) AS voucher_rows FROM foodin
HAVING NOT voucher_rows <=> 'A7first,B7other branch';
SELECT 'foodout', GROUP_CONCAT(分厂, 凭证号, 司机姓名 ORDER BY 分厂) AS voucher_rows FROM foodout
HAVING NOT voucher_rows <=> 'A7first,B7other branch';
SELECT 'foodotherin', GROUP_CONCAT(分厂, 凭证号, 司机姓名 ORDER BY 分厂) AS voucher_rows FROM foodotherin
HAVING NOT voucher_rows <=> 'A7first,B7other branch';

-- The unique keys themselves, by name and columns.
SELECT t.table_name, 'no unique key on (分厂, 凭证号)'
FROM (SELECT 'foodin' AS table_name UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') t
WHERE NOT EXISTS (
  SELECT 1 FROM information_schema.statistics s
  WHERE s.table_schema = DATABASE() AND s.table_name = t.table_name AND s.non_unique = 0
  GROUP BY s.index_name
  HAVING GROUP_CONCAT(s.column_name ORDER BY s.seq_in_index) = '分厂,凭证号');

-- 结算时间 of the outbound and external tables is a nullable date-time.
SELECT table_name, column_name, data_type, is_nullable
FROM information_schema.columns
WHERE table_schema = DATABASE() AND table_name IN ('foodout', 'foodotherin') AND column_name = '结算时间'
  AND NOT (data_type = 'datetime' AND is_nullable = 'YES');
SELECT 'missing 结算时间' FROM DUAL
WHERE (SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE()
       AND table_name IN ('foodout', 'foodotherin') AND column_name = '结算时间') <> 2;

-- Money, weights and prices are exact types: no floating-point column anywhere.
SELECT table_name, column_name, data_type FROM information_schema.columns
WHERE table_schema = DATABASE() AND data_type IN ('float', 'double', 'real');

-- The text of the schema is utf8mb4.
SELECT table_name, column_name, character_set_name FROM information_schema.columns
WHERE table_schema = DATABASE() AND character_set_name IS NOT NULL AND character_set_name <> 'utf8mb4';

-- The amounts foodin keeps are generated and invisible, so that "select *" (backup, restore,
-- upload) gives the voucher columns alone, ending with 热损伤粒.
SELECT column_name, extra, 'amount not a hidden generated column'
FROM information_schema.columns
WHERE table_schema = DATABASE() AND table_name = 'foodin'
  AND (column_name IN ('净重', '水扣量2', '纯重', '卸车费2', '应付款', '应付款2', '扣整晒费1', '扣整晒费2', '实付款',
                       '实付款2') OR extra LIKE '%INVISIBLE%')
  AND NOT (extra LIKE '%GENERATED%' AND extra LIKE '%INVISIBLE%'
           AND column_name IN ('净重', '水扣量2', '纯重', '卸车费2', '应付款', '应付款2', '扣整晒费1', '扣整晒费2',
                               '实付款', '实付款2'));
SELECT 'hidden amounts', COUNT(*) AS n FROM information_schema.columns
WHERE table_schema = DATABASE() AND table_name = 'foodin' AND extra LIKE '%INVISIBLE%' HAVING n <> 10;
SELECT 'last visible column', column_name
FROM (SELECT column_name FROM information_schema.columns
      WHERE table_schema = DATABASE() AND table_name = 'foodin' AND extra NOT LIKE '%INVISIBLE%'
      ORDER BY ordinal_position DESC LIMIT 1) c
WHERE column_name <> '热损伤粒';
