# Online-service endpoints and credentials are never written into the source.
# A packager may give build-time defaults here; users' settings override them.
set(TESSARON_SITE_BASE_URL "" CACHE STRING "Default base URL of the maker's web site (version check)")
set(TESSARON_ANALYTICS_BASE_URL "" CACHE STRING "Default base URL of the analytics collect service")
set(TESSARON_ANALYTICS_MEASUREMENT_ID "" CACHE STRING "Default analytics measurement id")
set(TESSARON_ANALYTICS_API_SECRET "" CACHE STRING "Default analytics API secret")
mark_as_advanced(TESSARON_ANALYTICS_API_SECRET)

configure_file(${CMAKE_CURRENT_LIST_DIR}/ServiceDefaults.h.in
               ${CMAKE_BINARY_DIR}/generated/ServiceDefaults.h @ONLY)
