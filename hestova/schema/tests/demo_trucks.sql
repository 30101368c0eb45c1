-- Every truck of the demo depot (vouchers and drivers) has a vehicle kind with a minimum weight, so that
-- a weighing of the demo warns of a missing minimum only where a clerk left one out.
-- Prints a row per truck without one.

SET NAMES utf8mb4;

SELECT t.source, t.凭证号, t.车马标志
FROM (SELECT 'foodin' AS source, 凭证号, 车马标志 FROM foodin
      UNION ALL SELECT 'foodout', 凭证号, 车马标志 FROM foodout
      UNION ALL SELECT 'foodotherin', 凭证号, 车马标志 FROM foodotherin
      UNION ALL SELECT '司机表', 序号, 车马标志 FROM 司机表) t
LEFT JOIN cartype c ON c.车马标志 = t.车马标志
WHERE COALESCE(c.最小重量, 0) <= 0;
