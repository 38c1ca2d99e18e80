# Read by CPack before it makes each package. Without SOURCE_DATE_EPOCH, the
# release date stands in, so that every file in a package has the same time
# in every build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GREETER_RELEASE_EPOCH})
endif()
