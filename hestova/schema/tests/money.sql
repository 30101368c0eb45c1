-- Computed columns of the inbound views against amounts worked out by hand.
-- Prints one row per voucher whose columns differ: expected, then actual.
-- Column order: 净重|水扣量2|纯重|干粮净重|卸车费2|应付款|应付款2|扣整晒费1|扣整晒费2|实付款|实付款2

SET NAMES utf8mb4;

INSERT INTO foodin (分厂, 凭证号, 毛重, 皮重, 掺杂扣重, 水分, 标准水分, 扣量标准, 水分扣价, 标准单价, 实际单价,
  卸车费标准, 运费补贴, 流程号) VALUES
  ('T', 1, 30000, 10000, 0, 16.5, 14, 1.2, 0.5, 1220, 1183, 2, NULL, 3),
  ('T', 2, 25000, 5000, 150, 14.0, 14, 1.2, 0.5, 1220, 1220, 2, NULL, 4),
  ('T', 3, 1010, 1000, 0, 14.0, 14, 1.2, 0, 1234.5, 1234.5, 0.5, NULL, 3),
  ('T', 4, 1100, 1000, 0, 13.5, 14, 1.0, 0.01, 1000, 1000, 0, 5.00, 3),
  ('T', 5, 1050, 1000, 0, 15.0, 14, 1.0, NULL, 1000, NULL, NULL, NULL, 3),
  ('T', 6, 30000, NULL, 0, 16.5, 14, 1.2, 0.5, 1220, 1183, 2, NULL, 2);

CREATE TEMPORARY TABLE expected (凭证号 INT PRIMARY KEY, note VARCHAR(100), amounts VARCHAR(200));

INSERT INTO expected VALUES
  (1, 'worked example of the tare weighing', '20000|600|19400|19400|40.00|23660.00|23668.00|295.75|295.85|23324.25|23332.15'),
  (2, 'admixture, moisture at the standard', '19850|0|19850|19850|39.70|24217.00|24217.00|0.00|0.00|24177.30|24177.30'),
  (3, 'half cent rounds away from zero', '10|0|10|10|0.01|12.35|12.35|0.00|0.00|12.34|12.34'),
  (4, 'below the standard, negative halves, subsidy', '100|-1|101|101|0.00|100.00|101.00|-0.01|-0.01|105.01|106.01'),
  (5, 'half kilogram, NULL price and rates', '50|1|49|49|0.00|-|49.00|-|0.00|-|49.00'),
  (6, 'not tare weighed', '-|-|-|-|-|-|-|-|-|-|-');

SELECT e.凭证号, e.note, e.amounts AS expected, a.amounts AS actual
FROM expected e
LEFT JOIN (
  SELECT 凭证号, CONCAT_WS('|', IFNULL(净重, '-'), IFNULL(水扣量2, '-'), IFNULL(纯重, '-'),
    IFNULL(干粮净重, '-'), IFNULL(卸车费2, '-'), IFNULL(应付款, '-'), IFNULL(应付款2, '-'),
    IFNULL(扣整晒费1, '-'), IFNULL(扣整晒费2, '-'), IFNULL(实付款, '-'), IFNULL(实付款2, '-')) AS amounts
  FROM v_foodin WHERE 分厂 = 'T'
) a ON a.凭证号 = e.凭证号
WHERE NOT (a.amounts <=> e.amounts);

-- The same amounts whatever the session's division precision.
SET SESSION div_precision_increment = 0;
SELECT 凭证号, 'amounts change with div_precision_increment', 应付款2, 扣整晒费2
FROM v_foodin
WHERE 分厂 = 'T' AND 凭证号 = 1 AND NOT (应付款2 = 23668.00 AND 扣整晒费2 = 295.85 AND 水扣量2 = 600);
SET SESSION div_precision_increment = DEFAULT;

-- The tare window's own query on v_foodin gives the factors the view uses.
SELECT 凭证号, 'tare factors', aa, kzsf
FROM (SELECT 凭证号, (水分-标准水分)*扣量标准/100 AS aa, (水分-标准水分)*水分扣价/100 AS kzsf
      FROM v_foodin WHERE 分厂 = 'T' AND 凭证号 = 1) f
WHERE NOT (aa = 0.03 AND kzsf = 0.0125);

-- Every inbound view gives the same amounts as v_foodin for the vouchers it lists.
SELECT v.name, v.凭证号, 'differs from v_foodin'
FROM (
  SELECT 'v_foodin_rkjs1' AS name, 凭证号, 实付款, 实付款2, 扣整晒费1 FROM v_foodin_rkjs1 WHERE 分厂 = 'T'
  UNION ALL SELECT 'v_foodin_rkjs2', 凭证号, 实付款, 实付款2, 扣整晒费1 FROM v_foodin_rkjs2 WHERE 分厂 = 'T'
  UNION ALL SELECT 'v_foodin_rkjs3', 凭证号, 实付款, 实付款2, 扣整晒费1 FROM v_foodin_rkjs3 WHERE 分厂 = 'T'
  UNION ALL SELECT 'v_foodin_pz', 凭证号, 实付款, 实付款2, 扣整晒费1 FROM v_foodin_pz WHERE 分厂 = 'T'
  UNION ALL SELECT 'v_foodin_rkkj1', 凭证号, 实付款, 实付款2, 扣整晒费1 FROM v_foodin_rkkj1 WHERE 分厂 = 'T'
) v
JOIN v_foodin f ON f.分厂 = 'T' AND f.凭证号 = v.凭证号
WHERE NOT (v.实付款 <=> f.实付款 AND v.实付款2 <=> f.实付款2 AND v.扣整晒费1 <=> f.扣整晒费1);

-- Report sums stay exact decimals.
SELECT 'report totals', SUM(应付款2), SUM(实付款2)
FROM v_foodin_rkjs3 WHERE 分厂 = 'T'
HAVING NOT (SUM(应付款2) = 23668.00 + 24217.00 + 12.35 + 101.00 + 49.00
        AND SUM(实付款2) = 23332.15 + 24177.30 + 12.34 + 106.01 + 49.00);

-- The amounts follow a change of the voucher's weights.
UPDATE foodin SET 毛重 = 31000 WHERE 分厂 = 'T' AND 凭证号 = 1;
SELECT 凭证号, 'amounts after a new gross weight', 净重, 水扣量2, 应付款2, 扣整晒费1, 实付款, 实付款2
FROM v_foodin
WHERE 分厂 = 'T' AND 凭证号 = 1
  AND NOT (净重 = 21000 AND 水扣量2 = 630 AND 干粮净重 = 20370 AND 卸车费2 = 42.00 AND 应付款 = 24843.00
           AND 应付款2 = 24851.40 AND 扣整晒费1 = 310.54 AND 扣整晒费2 = 310.64 AND 实付款 = 24490.46
           AND 实付款2 = 24498.76);
