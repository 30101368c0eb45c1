-- The server side of the transfer programs: one voucher goes the way the branch upload and the
-- server processing send it, with statements of the same shape (column lists taken from the
-- selected rows). Prints a row per difference.

SET NAMES utf8mb4;

-- Column lists of the insert, shaping, upload and archive views.
CREATE TEMPORARY TABLE shapes AS
SELECT table_name, GROUP_CONCAT(column_name ORDER BY ordinal_position) AS cols
FROM information_schema.columns WHERE table_schema = DATABASE() AND extra NOT LIKE '%INVISIBLE%'
GROUP BY table_name;

SELECT k.kind, 'insert view is not the table without 流水号'
FROM (SELECT 'foodin' AS kind UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') k
JOIN shapes t ON t.table_name = k.kind
JOIN shapes a ON a.table_name = CONCAT('v_', k.kind, '_add')
WHERE CONCAT('流水号,', a.cols) <> t.cols;
SELECT k.kind, 'shaping view differs from the insert view'
FROM (SELECT 'foodin' AS kind UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') k
JOIN shapes a ON a.table_name = CONCAT('v_', k.kind, '_add')
JOIN shapes s ON s.table_name = CONCAT('v_', k.kind, '_upload_to1')
WHERE s.cols <> a.cols;
SELECT k.kind, 'upload view does not take 上传时间, 上传IP and every voucher column'
FROM (SELECT 'foodin' AS kind UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') k
JOIN shapes t ON t.table_name = k.kind
JOIN shapes u ON u.table_name = CONCAT('v_', k.kind, '_upload_from1')
WHERE u.cols <> CONCAT('服务器流水号,上传时间,上传IP,', t.cols);
SELECT k.kind, 'log view does not take every upload column'
FROM (SELECT 'foodin' AS kind UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') k
JOIN shapes u ON u.table_name = CONCAT(k.kind, '_upload')
JOIN shapes l ON l.table_name = CONCAT('v_', k.kind, '_upload_log_a1')
WHERE l.cols <> CONCAT('日志编号,处理时间,', u.cols);
SELECT k.kind, 'archive view does not take every live column'
FROM (SELECT 'foodin' AS kind UNION ALL SELECT 'foodout' UNION ALL SELECT 'foodotherin') k
JOIN shapes t ON t.table_name = k.kind
JOIN shapes r ON r.table_name = CONCAT('v_', k.kind, '_upload_log_a2')
WHERE r.cols <> CONCAT('归档编号,归档时间,', t.cols);

-- Live version of voucher B/1 on the server, then a newer version uploaded by the branch.
INSERT INTO foodin (分厂, 凭证号, 毛重, 皮重, 流程号, 皮重时间) VALUES ('B', 1, 30000, 10000, 3, '2026-03-01 10:00:00');
INSERT INTO foodin (分厂, 凭证号, 毛重, 皮重, 流程号) VALUES ('C', 1, 1000, 900, 3);
INSERT INTO v_foodin_upload_from1 (上传时间, 上传IP, 流水号, 分厂, MAC, 凭证号, 毛重, 皮重, 流程号, flag1, 皮重时间,
  结算时间, 时间戳)
VALUES (now(), 'branch-pc-192.168.1.20', 57, 'B', '02:00:00:00:00:01', 1, 30000, 10000, 4, 1,
  '2026-03-01 10:00:00', '2026-03-01 11:00:00', '2026-03-01 11:00:00');
SET @upload = LAST_INSERT_ID();

SET @live = (SELECT GROUP_CONCAT(CONCAT('`', column_name, '`') ORDER BY ordinal_position)
             FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'foodin'
               AND extra NOT LIKE '%INVISIBLE%');
SET @shaped = (SELECT GROUP_CONCAT(CONCAT('`', column_name, '`') ORDER BY ordinal_position)
               FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'v_foodin_upload_to1');
SET @uploaded = (SELECT GROUP_CONCAT(CONCAT('`', column_name, '`') ORDER BY ordinal_position)
                 FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'foodin_upload');

SET @sql = CONCAT('INSERT INTO v_foodin_upload_log_a2 (', @live, ') SELECT ', @live,
                  ' FROM foodin WHERE 凭证号=1 and 分厂=''B''');
PREPARE archive FROM @sql;
EXECUTE archive;
DELETE FROM foodin WHERE 凭证号=1 and 分厂='B';
SET @sql = CONCAT('INSERT INTO v_foodin_add (', @shaped, ') SELECT ', @shaped,
                  ' FROM v_foodin_upload_to1 WHERE 凭证号=1 and 分厂=''B''');
PREPARE live FROM @sql;
EXECUTE live;
SET @sql = CONCAT('INSERT INTO v_foodin_upload_log_a1 (', @uploaded, ') SELECT ', @uploaded,
                  ' FROM foodin_upload WHERE 服务器流水号=', @upload);
PREPARE logged FROM @sql;
EXECUTE logged;
DELETE FROM foodin_upload WHERE 服务器流水号 = @upload;

SELECT 'live row', 流程号, 结算时间, MAC, 流水号 FROM foodin WHERE 分厂 = 'B' AND 凭证号 = 1
  AND NOT (流程号 = 4 AND 结算时间 = '2026-03-01 11:00:00' AND MAC = '02:00:00:00:00:01' AND 流水号 <> 57
           AND flag1 = 0);
SELECT 'live rows', COUNT(*) AS n FROM foodin HAVING n <> 2;
SELECT 'archived row', 流程号, 结算时间 FROM v_foodin_upload_log_a2 WHERE 分厂 = 'B' AND 凭证号 = 1
  AND NOT (流程号 = 3 AND 结算时间 IS NULL AND 归档时间 IS NOT NULL);
SELECT 'archive rows', COUNT(*) AS n FROM foodin_archive HAVING n <> 1;
SELECT 'logged upload', 上传IP, 流水号 FROM v_foodin_upload_log_a1 WHERE 服务器流水号 = @upload
  AND NOT (上传IP = 'branch-pc-192.168.1.20' AND 流水号 = 57 AND 处理时间 IS NOT NULL);
SELECT 'log rows', COUNT(*) AS n FROM foodin_upload_log HAVING n <> 1;
SELECT 'upload rows left', COUNT(*) AS n FROM foodin_upload HAVING n <> 0;

-- The branch download selects by tare and settlement time from every kind.
SELECT 'download selection', COUNT(*) AS n FROM v_foodin_add
WHERE (皮重时间>='2026-03-01' and 皮重时间<=adddate('2026-03-01',1) )
   or (结算时间>='2026-03-01' and 结算时间<=adddate('2026-03-01',1))
HAVING n <> 1;
SELECT 分厂, 凭证号 FROM v_foodout_add
WHERE (皮重时间>='2026-03-01' and 皮重时间<=adddate('2026-03-01',1) ) or (结算时间>='2026-03-01' and 结算时间<=adddate('2026-03-01',1));
SELECT 分厂, 凭证号 FROM v_foodotherin_add
WHERE (皮重时间>='2026-03-01' and 皮重时间<=adddate('2026-03-01',1) ) or (结算时间>='2026-03-01' and 结算时间<=adddate('2026-03-01',1));

-- Branch accounts compare the password byte for byte.
INSERT INTO remoteUser (user, passwd) VALUES ('qz1', 'Secret7');
SELECT 'account check', COUNT(*) AS n FROM remoteUser WHERE user='qz1' and passwd='secret7' HAVING n <> 0;
SELECT 'account check', COUNT(*) AS n FROM remoteUser WHERE user='qz1' and passwd='Secret7' HAVING n <> 1;
