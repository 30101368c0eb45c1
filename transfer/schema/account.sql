-- The rights of the branches' account qz1 in the central database (run there after the account
-- exists): send uploads, check its branch account, read vouchers for the download.
GRANT INSERT ON v_foodin_upload_from1 TO 'qz1'@'%';
GRANT INSERT ON v_foodout_upload_from1 TO 'qz1'@'%';
GRANT INSERT ON v_foodotherin_upload_from1 TO 'qz1'@'%';
GRANT SELECT ON remoteUser TO 'qz1'@'%';
GRANT SELECT ON v_foodin_add TO 'qz1'@'%';
GRANT SELECT ON v_foodout_add TO 'qz1'@'%';
GRANT SELECT ON v_foodotherin_add TO 'qz1'@'%';
