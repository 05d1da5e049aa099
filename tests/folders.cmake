voz_test_folder(dao_sql_tests platform/dao/sql LABELS unit LIBS dao)
voz_test_folder(dao_tests platform/dao LABELS db LIBS dao templates)
voz_test_folder(templates_tests templates LABELS db LIBS templates dao)
voz_test_folder(dao_odbc_tests platform/dao/odbc LABELS server LIBS dao)
voz_test_folder(platform_core_tests platform/core LABELS gui LIBS platformcore $<TARGET_NAME_IF_EXISTS:PkgConfig::XCB>)
voz_test_folder(common_tests common LABELS db LIBS common)
voz_test_folder(accounts_tests accounts LABELS gui LIBS accounts)
voz_test_folder(chart_tests chart LABELS db LIBS chart)
# The server start-up test also runs the screen's load step (accounts).
# Its data-source tests talk to the ODBC driver manager themselves.
voz_test_folder(app_tests app LABELS db LIBS app accounts ODBC::ODBC)
voz_test_folder(opening_tests opening LABELS db LIBS opening)
# Two workstations on one company, each with connections of its own (the server rows skip without VOZ_PG_*).
voz_test_folder(sharing_tests sharing LABELS server LIBS chart opening)
voz_test_folder(reports_tests reports LABELS gui LIBS reports)
voz_test_folder(dialogs_tests dialogs LABELS gui LIBS dialogs accounts)
voz_test_folder(forms_tests platform/forms LABELS gui LIBS forms)
voz_test_folder(db_tests db LABELS db LIBS db)
voz_test_folder(grid_tests grid LABELS gui LIBS grid dialogs accounts)
# Every window of the program side by side, on a screen of the size the program is laid out for.
voz_test_folder(windows_tests windows LABELS gui LIBS grid dialogs accounts
                PLATFORM offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/windows/screen-1366x768.json)
# The batch program's tests run the built program itself.
voz_test_folder(voz010_tests voz010 LABELS db LIBS dao)
if(TARGET voz010_tests AND TARGET voz010)
  add_dependencies(voz010_tests voz010)
endif()
# The installed program on a virtual display with a window manager, driven by real keys.
voz_test_folder(desktop_tests desktop LABELS desktop LIBS dao platformcore)
if(TARGET desktop_tests)
  add_dependencies(desktop_tests voz010)
  target_compile_definitions(desktop_tests PRIVATE VOZ_BUILD_DIR="${CMAKE_BINARY_DIR}" VOZ_CMAKE="${CMAKE_COMMAND}")
endif()
