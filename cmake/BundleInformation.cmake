# Each executable's bundle information: one JSON object, generated from cmake/BundleInformation.cpp.in and
# registered before main runs. Keys as the environment reads them; identifiers derive from one prefix.
set(QUORIL_BUNDLE_IDENTIFIER_PREFIX "app.velmora" CACHE STRING "Prefix of the bundle and task identifiers")

# quoril_bundle_information(target NAME name [BACKGROUND_TASKS])
function(quoril_bundle_information target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BACKGROUND_TASKS" "NAME" "")
  set(prefix "${QUORIL_BUNDLE_IDENTIFIER_PREFIX}")
  set(entries
    "\"CFBundleIdentifier\": \"${prefix}.${arg_NAME}\""
    "\"CFBundleShortVersionString\": \"${PROJECT_VERSION}\""
    "\"app.velmora.app-group-identifier\": \"${QUORIL_APP_GROUP_IDENTIFIER}\""
    "\"app.velmora.pellinor-bundle-identifier\": \"${prefix}.pellinor\""
    "\"app.velmora.brevant-bundle-identifier\": \"${prefix}.brevant\""
    "\"app.velmora.background-url-session-identifier\": \"${prefix}.background-url-session\"")
  if(arg_BACKGROUND_TASKS)
    list(APPEND entries
      "\"app.velmora.search-index-background-task-identifier\": \"${prefix}.search-index\""
      "\"app.velmora.text-extraction-background-task-identifier\": \"${prefix}.text-extraction\""
      "\"app.velmora.delete-processed-activities-background-task-identifier\": \"${prefix}.delete-processed-activities\"")
  endif()
  list(JOIN entries ",\n  " QUORIL_BUNDLE_ENTRIES)
  set(source "${PROJECT_BINARY_DIR}/generated/${target}BundleInformation.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/BundleInformation.cpp.in" "${source}" @ONLY)
  target_sources(${target} PRIVATE "${source}")
endfunction()
