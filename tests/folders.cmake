voz_test_folder(dao_sql_tests platform/dao/sql LABELS unit LIBS dao)
voz_test_folder(dao_tests platform/dao LABELS db LIBS dao templates)
voz_test_folder(templates_tests templates LABELS db LIBS templates dao)
voz_test_folder(dao_odbc_tests platform/dao/odbc LABELS server LIBS dao)
