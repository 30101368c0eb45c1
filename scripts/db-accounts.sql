-- Removes the accounts the install makes without a password: its root accounts for 127.0.0.1, ::1
-- and the host name, and its anonymous accounts. root@localhost stays, and so do the accounts that
-- provisioning makes for the programs.
DELIMITER //
BEGIN NOT ATOMIC
  FOR account IN (SELECT User, Host FROM mysql.user
                  WHERE User = '' OR (User = 'root' AND Host <> 'localhost')) DO
    EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(account.User), '@', QUOTE(account.Host));
  END FOR;
END //
DELIMITER ;
