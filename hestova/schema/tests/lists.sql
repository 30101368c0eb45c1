-- Which vouchers each list view shows by flow state, the state names, the outbound and external
-- net weights, and the defaults a new voucher gets without the program writing them.
-- Prints a row per difference.

SET NAMES utf8mb4;

INSERT INTO foodin (分厂, 凭证号, 流程号, 毛重, 皮重) VALUES
  ('L', 1, 1, NULL, NULL), ('L', 2, 2, 30000, NULL), ('L', 3, 3, 30000, 10000), ('L', 4, 4, 30000, 10000),
  ('M', 1, 3, 20000, 5000);
INSERT INTO foodout (分厂, 凭证号, 流程号, 毛重, 皮重) VALUES
  ('L', 1, 1, NULL, NULL), ('L', 2, 2, NULL, 15000), ('L', 3, 3, 41000, 15000);
INSERT INTO foodotherin (分厂, 凭证号, 流程号, 毛重, 皮重) VALUES
  ('L', 1, 1, NULL, NULL), ('L', 2, 2, 35500, NULL), ('L', 3, 3, 35500, 10250);

CREATE TEMPORARY TABLE expected (view_name VARCHAR(40), 凭证号 INT, state VARCHAR(20), net INT);
INSERT INTO expected VALUES
  ('v_foodin', 1, '检质完成', NULL), ('v_foodin', 2, '毛重完成', NULL), ('v_foodin', 3, '皮重完成', 20000),
  ('v_foodin', 4, '结算完成', 20000),
  ('v_foodin_pz', 1, '检质完成', NULL), ('v_foodin_pz', 2, '毛重完成', NULL),
  ('v_foodin_pz', 3, '皮重完成', 20000), ('v_foodin_pz', 4, '结算完成', 20000),
  ('v_foodin_rkzj1', 1, '检质完成', NULL),
  ('v_foodin_rkkj1', 2, '毛重完成', NULL),
  ('v_foodin_rkjs1', 3, '皮重完成', 20000), ('v_foodin_rkjs1', 4, '结算完成', 20000),
  ('v_foodin_rkjs2', 4, '已结算', 20000),
  ('v_foodin_rkjs3', 3, '未结算', 20000), ('v_foodin_rkjs3', 4, '已结算', 20000),
  ('v_foodout', 1, '检质完成', NULL), ('v_foodout', 2, '皮重完成', NULL), ('v_foodout', 3, '毛重完成', 26000),
  ('v_foodout_pz', 1, '检质完成', NULL), ('v_foodout_pz', 2, '皮重完成', NULL),
  ('v_foodout_pz', 3, '毛重完成', 26000),
  ('v_foodout_rkkj1', 1, '检质完成', NULL),
  ('v_foodout_rkzj1', 2, '皮重完成', NULL),
  ('v_foodout_rkjs1', 3, '毛重完成', 26000),
  ('v_foodout_stat1', 3, '毛重完成', 26000),
  ('v_foodotherin', 1, '检质完成', NULL), ('v_foodotherin', 2, '毛重完成', NULL),
  ('v_foodotherin', 3, '皮重完成', 25250),
  ('v_foodotherin_pz', 1, '检质完成', NULL), ('v_foodotherin_pz', 2, '毛重完成', NULL),
  ('v_foodotherin_pz', 3, '皮重完成', 25250),
  ('v_foodotherin_rkzj1', 1, '检质完成', NULL),
  ('v_foodotherin_rkkj1', 2, '毛重完成', NULL),
  ('v_foodotherin_rkjs1', 3, '皮重完成', 25250);

-- The views under the letter cases the windows use.
CREATE TEMPORARY TABLE actual AS
SELECT 'v_foodin' AS view_name, 凭证号, 流程 AS state, 净重 AS net FROM v_foodin WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_pz', 凭证号, 流程, 净重 FROM v_foodin_pz WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_rkzj1', 凭证号, 流程, 净重 FROM v_foodin_rkzj1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_rkkj1', 凭证号, 流程, 净重 FROM v_foodin_rkkj1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_rkjs1', 凭证号, 流程, 净重 FROM v_foodin_rkjs1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_rkjs2', 凭证号, 结算类型, 净重 FROM v_foodin_rkjs2 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodin_rkjs3', 凭证号, 结算类型, 净重 FROM v_foodin_rkjs3 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout', 凭证号, 流程, 净重 FROM v_foodout WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout_pz', 凭证号, 流程, 净重 FROM v_foodout_pz WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout_rkkj1', 凭证号, 流程, 净重 FROM v_foodOut_RKKJ1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout_rkzj1', 凭证号, 流程, 净重 FROM v_foodOut_RKZJ1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout_rkjs1', 凭证号, 流程, 净重 FROM v_foodout_rkjs1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodout_stat1', 凭证号, 流程, 净重 FROM v_foodout_stat1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodotherin', 凭证号, 流程名称, 净重 FROM v_foodotherin WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodotherin_pz', 凭证号, 流程名称, 净重 FROM v_foodOtherin_PZ WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodotherin_rkzj1', 凭证号, 流程名称, 净重 FROM v_foodotherin_RKZJ1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodotherin_rkkj1', 凭证号, 流程名称, 净重 FROM v_foodOtherin_RKKJ1 WHERE 分厂 = 'L'
UNION ALL SELECT 'v_foodotherin_rkjs1', 凭证号, 流程名称, 净重 FROM v_foodotherin_rkjs1 WHERE 分厂 = 'L';

SELECT 'missing', e.* FROM expected e
WHERE NOT EXISTS (SELECT 1 FROM actual a WHERE a.view_name = e.view_name AND a.凭证号 = e.凭证号
                  AND a.state <=> e.state AND a.net <=> e.net);
SELECT 'unexpected', a.* FROM actual a
WHERE NOT EXISTS (SELECT 1 FROM expected e WHERE a.view_name = e.view_name AND a.凭证号 = e.凭证号
                  AND a.state <=> e.state AND a.net <=> e.net);

-- A voucher moves to the next list when its flow state changes.
UPDATE foodin SET 流程号 = 2, 毛重 = 30000 WHERE 分厂 = 'L' AND 凭证号 = 1;
SELECT 'still waiting for the gross weighing', 凭证号 FROM v_foodin_rkzj1 WHERE 分厂 = 'L' AND 凭证号 = 1;
SELECT 'not waiting for the tare weighing', 1 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM v_foodin_rkkj1 WHERE 分厂 = 'L' AND 凭证号 = 1);

-- Defaults of a new voucher row.
SELECT 'inbound defaults', 是否重新毛重, 是否重新皮重, 是否重打凭证, 是否重打结算, 是否检质修改, 是否毛重修改,
  是否皮重修改, flag1, 开票状态, 掺杂扣重, flagn
FROM foodin WHERE 分厂 = 'L' AND 凭证号 = 3
  AND NOT (是否重新毛重 = '否' AND 是否重新皮重 = '否' AND 是否重打凭证 = '否' AND 是否重打结算 = '否'
       AND 是否检质修改 = '否' AND 是否毛重修改 = '否' AND 是否皮重修改 = '否' AND flag1 = 0 AND 开票状态 = 0
       AND 掺杂扣重 = 0 AND flagn = 0 AND 时间戳 IS NOT NULL);
SELECT 'outbound defaults', 是否重新毛重, 是否重新皮重, 是否重打凭证, 是否检质修改, flag1, 结算时间
FROM foodout WHERE 分厂 = 'L' AND 凭证号 = 3
  AND NOT (是否重新毛重 = '否' AND 是否重新皮重 = '否' AND 是否重打凭证 = '否' AND 是否检质修改 = '否'
       AND 是否毛重修改 = '否' AND 是否皮重修改 = '否' AND flag1 = 0 AND 结算时间 IS NULL);
SELECT 'external defaults', 是否重新毛重, 是否重新皮重, flag1, 结算时间
FROM foodotherin WHERE 分厂 = 'L' AND 凭证号 = 3
  AND NOT (是否重新毛重 = '否' AND 是否重新皮重 = '否' AND 是否重打凭证 = '否' AND 是否检质修改 = '否'
       AND 是否毛重修改 = '否' AND 是否皮重修改 = '否' AND flag1 = 0 AND 结算时间 IS NULL);

-- The outbound report's money columns are there and empty; its 身份证 is the driver's.
UPDATE foodout SET 司机身份证 = '370100198001010011' WHERE 分厂 = 'L' AND 凭证号 = 3;
SELECT 'outbound report columns', 应付款, 卸车费, 运费补贴, 扣整晒费, 实付款, 身份证
FROM v_foodout_stat1 WHERE 分厂 = 'L' AND 凭证号 = 3
  AND NOT (应付款 IS NULL AND 卸车费 IS NULL AND 运费补贴 IS NULL AND 扣整晒费 IS NULL AND 实付款 IS NULL
       AND 身份证 = '370100198001010011');
