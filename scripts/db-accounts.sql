-- Leaves root@localhost as the only account that can log in: the install's root accounts for
-- 127.0.0.1, ::1 and the host name and its anonymous accounts have no password.
DELIMITER //
BEGIN NOT ATOMIC
  FOR account IN (SELECT User, Host FROM mysql.user
                  WHERE User <> 'mariadb.sys' AND NOT (User = 'root' AND Host = 'localhost')) DO
    EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(account.User), '@', QUOTE(account.Host));
  END FOR;
END //
DELIMITER ;
