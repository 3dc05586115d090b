# Facts about the calling service the phone talks to. The defaults point at the
# local test service so that a fresh build works out of the box; a packager
# sets the real values on the cmake command line.
set(TELLARO_REGISTRAR_HOST "127.0.0.1" CACHE STRING "Registrar host name or address")
set(TELLARO_REGISTRAR_PORT "5070" CACHE STRING "Registrar port used by the login form")
set(TELLARO_TEMPLATE_REGISTRAR_PORT "2080" CACHE STRING "Registrar port of the database template's account row")
set(TELLARO_WEB_SITE "http://127.0.0.1:8080" CACHE STRING "Service web site (no trailing slash)")
set(TELLARO_MOBILE_SITE "http://127.0.0.1:8080/m" CACHE STRING "Service mobile web site")
set(TELLARO_USER_AGENT "Tellaro/${PROJECT_VERSION}" CACHE STRING "SIP User-Agent text")
set(TELLARO_KEY_TABLE_NUMBER "0x5a17c3e9" CACHE STRING "Built-in number of the key table's first entry")
set(TELLARO_RIGHTS_NOTICE "Copyright (C) the Tellaro developers" CACHE STRING "Rights notice in the about box")

configure_file(${CMAKE_CURRENT_LIST_DIR}/service_config.h.in
               ${PROJECT_BINARY_DIR}/generated/tellaro/service_config.h @ONLY)
add_library(tellaro_service_config INTERFACE)
target_include_directories(tellaro_service_config INTERFACE ${PROJECT_BINARY_DIR}/generated)
