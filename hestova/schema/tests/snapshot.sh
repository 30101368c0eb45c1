# Snapshots of a database for the tests that compare it before and after a change; each function
# runs its statements through query() of the sourcing script, in one client session.

# Every row of the tables given as "table:column,column..." (the columns the table had when listed).
rows() {
  local spec statements=""
  for spec in "$@"; do
    statements+="SELECT '${spec%%:*}', ${spec#*:} FROM \`${spec%%:*}\`; "
  done
  query "$statements" | sort
}
tables_with_columns() {
  query "SELECT CONCAT(table_name, ':', GROUP_CONCAT(CONCAT('\`', column_name, '\`') ORDER BY ordinal_position))
         FROM information_schema.columns JOIN information_schema.tables USING (table_schema, table_name)
         WHERE table_schema = DATABASE() AND table_type = 'BASE TABLE' AND extra NOT LIKE '%INVISIBLE%'
         GROUP BY table_name ORDER BY table_name"
}
# Tables (without their AUTO_INCREMENT counters), views and triggers.
schema() {
  local name statements=""
  for name in $(query "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()
                       ORDER BY table_name"); do
    statements+="SHOW CREATE TABLE \`$name\`; "
  done
  query "$statements
         SELECT trigger_name, action_statement FROM information_schema.triggers WHERE trigger_schema = DATABASE()
         ORDER BY trigger_name" | sed 's/ AUTO_INCREMENT=[0-9]*//'
}
rights() {
  query "SELECT * FROM v_user_mod; SELECT * FROM v_actor_mod; SELECT * FROM v_useractor" | sort
  query "SHOW CREATE VIEW v_user_mod; SHOW CREATE VIEW v_actor_mod; SHOW CREATE VIEW v_useractor;
         SHOW CREATE VIEW v_foodin; SHOW CREATE VIEW v_foodin_rkjs1; SHOW CREATE VIEW v_foodin_pz"
}
