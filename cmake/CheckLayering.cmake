cmake_minimum_required(VERSION 3.25)

# Checks that every source under src/ (and the benchmarks) includes only headers of libraries its
# target may use, and that the link lists say the same:
#   cmake -DROOT=<repository> [-DLINKS=<build>/layering/links.txt] -P cmake/CheckLayering.cmake
# Each file has one owner (a library or a program), found in the first table. The second table
# holds each owner's arrows, its link list. As in CMake, an owner may use the libraries it links
# and whatever those link PUBLIC, and no other: an include (a path from src/) of another owner's
# header that leaves them fails, naming file and include. With LINKS (written at configure time by
# orvane_write_link_lists) any difference from what CMake links fails too. The lists stay the
# narrowest that build: an arrow no include needs fails, and so does one to a library that another
# arrow already brings PUBLIC. An arrow is PUBLIC exactly when a header that other owners include
# needs it.
# ADD_FILE and ADD_INCLUDE add one made-up source with one include, for the check's own tests.

# Who owns a file: the owner of the first line with a matching pattern. Patterns are paths from the
# repository root; "*" stands for any part of a name, and a pattern ending in "/" for all below it.
set(owners
  "orvane_test_support               src/lib/testing/"
  "lib_tests                         src/lib/*_test.cpp src/lib/*/*_test.cpp"
  "orvane_host                       src/lib/posix/path_search.*"
  "orvane_base                       src/lib/text/ src/lib/files/ src/lib/posix/ src/lib/version.*
                                     src/lib/build_info.hpp src/lib/entry.*"
  "orvane_bridge                     src/lib/bridge/"
  "orvane_host                       src/lib/host/ src/lib/windows/ src/lib/app_info/"
  "orvane_host_commands              src/lib/settings/ src/lib/host_commands/"
  "pty_tests                         src/pty/*_test.cpp src/pty/pty_test_support.hpp"
  "orvane_pty                        src/pty/"
  "profiles_tests                    src/profiles/*_test.cpp"
  "orvane_profiles                   src/profiles/"
  "credentials_secret_service_tests  src/credentials/secret_service_backend_test.cpp"
  "credentials_tests                 src/credentials/*_test.cpp"
  "orvane_credentials_secret_service src/credentials/secret_service_backend.*
                                     src/credentials/stopped_secret_service.hpp"
  "orvane_credentials                src/credentials/"
  "vault_fuzz_targets                src/vault/fuzz/"
  "vault_secret_service_tests        src/vault/vault_secret_service_test.cpp"
  "vault_tests                       src/vault/*_test.cpp"
  "orvane_vault_test_support         src/vault/vault_test_support.hpp"
  "orvane_vault                      src/vault/"
  "cloud_fuzz_targets                src/cloud/fuzz/"
  "cloud_secret_service_tests        src/cloud/cloud_secret_service_test.cpp"
  "cloud_service_tests               src/cloud/service_*_test.cpp"
  "cloud_tests                       src/cloud/*_test.cpp"
  "orvane_cloud_test_support         src/cloud/cloud_test_support.hpp"
  "orvane_cloud                      src/cloud/"
  "ssh_askpass_probe                 src/ssh/testing/askpass_probe_main.cpp"
  "ssh_test_child                    src/ssh/testing/test_child_main.cpp"
  "ssh_tests                         src/ssh/testing/test_child.hpp"
  "orvane_ssh_testing                src/ssh/testing/"
  "ssh_live_tests                    src/ssh/launch_live_test.cpp"
  "ssh_tests                         src/ssh/*_test.cpp"
  "orvane_ssh                        src/ssh/"
  "shell_tests                       src/shell/*_test.cpp"
  "ai_fuzz_targets                   src/ai/fuzz/"
  "ai_secret_service_tests           src/ai/ai_secret_service_test.cpp"
  "orvane_ai_test_support            src/ai/ai_test_support.hpp"
  "ai_tests                          src/ai/*_test.cpp src/ai/ai_service_fixture.hpp"
  "orvane_ai                         src/ai/"
  "update_tests                      src/update/*_test.cpp"
  "orvane_update                     src/update/"
  "orvane_shell                      src/shell/"
  "main_windows_tests                src/main/testing/*_test.cpp"
  "orvane                            src/main/"
  "pty_bench                         bench/pty_*"
  "vault_bench                       bench/vault_*")

# The arrows: what each owner links, PUBLIC where its headers need the library. The fuzz targets
# are no CMake target of their own: they compile the vault's sources themselves
# (src/vault/fuzz/CMakeLists.txt) and may include what the vault offers.
set(arrows
  "orvane_base"
  "orvane_bridge"
  "orvane_host                       PUBLIC orvane_bridge  PRIVATE orvane_base"
  "orvane_host_commands              PUBLIC orvane_host  PRIVATE orvane_base"
  "orvane_test_support               PUBLIC orvane_bridge"
  "lib_tests                         PRIVATE orvane_base orvane_host_commands orvane_test_support"
  "orvane_pty                        PUBLIC orvane_bridge  PRIVATE orvane_base orvane_host"
  "pty_tests                         PRIVATE orvane_pty orvane_base orvane_host orvane_test_support"
  "orvane_profiles                   PUBLIC orvane_host  PRIVATE orvane_base"
  "profiles_tests                    PRIVATE orvane_profiles orvane_base orvane_test_support"
  "orvane_credentials                PUBLIC orvane_bridge  PRIVATE orvane_base"
  "credentials_tests                 PRIVATE orvane_credentials orvane_test_support"
  "orvane_credentials_secret_service PUBLIC orvane_credentials"
  "credentials_secret_service_tests  PRIVATE orvane_credentials_secret_service"
  "orvane_vault                      PUBLIC orvane_credentials  PRIVATE orvane_base orvane_host"
  "orvane_vault_test_support         PUBLIC orvane_vault orvane_base orvane_test_support"
  "vault_tests                       PRIVATE orvane_vault_test_support"
  "vault_secret_service_tests        PRIVATE orvane_vault_test_support orvane_credentials_secret_service"
  "vault_fuzz_targets                PRIVATE orvane_vault"
  "orvane_cloud                      PUBLIC orvane_host orvane_vault  PRIVATE orvane_base"
  "orvane_cloud_test_support         PUBLIC orvane_cloud orvane_vault_test_support"
  "cloud_tests                       PRIVATE orvane_cloud_test_support"
  "cloud_service_tests               PRIVATE orvane_cloud_test_support"
  "cloud_secret_service_tests        PRIVATE orvane_cloud_test_support orvane_credentials_secret_service"
  "cloud_fuzz_targets                PRIVATE orvane_cloud orvane_base"
  "orvane_ssh                        PUBLIC orvane_host orvane_vault  PRIVATE orvane_base"
  "orvane_ssh_testing"
  "ssh_tests                         PRIVATE orvane_ssh orvane_ssh_testing orvane_base orvane_test_support"
  "ssh_test_child                    PRIVATE orvane_ssh"
  "ssh_askpass_probe                 PRIVATE orvane_ssh orvane_credentials_secret_service orvane_base"
  "ssh_live_tests                    PRIVATE orvane_ssh orvane_ssh_testing orvane_pty
                                             orvane_credentials_secret_service orvane_test_support"
  "orvane_ai                         PUBLIC orvane_credentials  PRIVATE orvane_base"
  "orvane_ai_test_support            PUBLIC orvane_bridge"
  "ai_tests                          PRIVATE orvane_ai orvane_ai_test_support orvane_test_support"
  "ai_secret_service_tests           PRIVATE orvane_ai orvane_ai_test_support orvane_credentials_secret_service"
  "ai_fuzz_targets                   PRIVATE orvane_ai"
  "orvane_update                     PUBLIC orvane_host"
  "update_tests                      PRIVATE orvane_update orvane_base orvane_test_support"
  "orvane_shell                      PUBLIC orvane_base orvane_host"
  "shell_tests                       PRIVATE orvane_shell orvane_test_support"
  "orvane                            PRIVATE orvane_shell orvane_ssh orvane_pty orvane_profiles orvane_ai
                                             orvane_credentials_secret_service orvane_host_commands orvane_update orvane_cloud"
  "main_windows_tests                PRIVATE orvane_ssh orvane_base orvane_test_support"
  "pty_bench                         PRIVATE orvane_pty orvane_host"
  "vault_bench                       PRIVATE orvane_vault")

# "NAME [PUBLIC ...] [PRIVATE ...]" into NAME and the sorted lists <FROM>_<NAME>_public and
# <FROM>_<NAME>_private.
macro(read_arrows line name_var from)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${line}")
  list(REMOVE_ITEM words "")
  list(POP_FRONT words ${name_var})
  set(${from}_${${name_var}}_public "")
  set(${from}_${${name_var}}_private "")
  set(kind private)
  foreach(word IN LISTS words)
    if(word STREQUAL "PUBLIC" OR word STREQUAL "PRIVATE")
      string(TOLOWER "${word}" kind)
    else()
      list(APPEND ${from}_${${name_var}}_${kind} ${word})
    endif()
  endforeach()
  list(SORT ${from}_${${name_var}}_public)
  list(SORT ${from}_${${name_var}}_private)
endmacro()

set(problems "")
set(units "")
foreach(line IN LISTS arrows)
  read_arrows("${line}" unit table)
  list(APPEND units ${unit})
endforeach()
# brings_<unit>: the unit and everything it links PUBLIC, and so on down; may_use_<unit>: all that
# its arrows bring.
foreach(unit IN LISTS units)
  set(brings_${unit} "")
  set(pending ${unit})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST brings_${unit})
      list(APPEND brings_${unit} ${next})
      list(APPEND pending ${table_${next}_public})
    endif()
  endwhile()
endforeach()
foreach(unit IN LISTS units)
  set(may_use_${unit} ${unit})
  foreach(dep IN LISTS table_${unit}_public table_${unit}_private)
    list(APPEND may_use_${unit} ${brings_${dep}})
  endforeach()
endforeach()

set(regexes "")
set(regex_owners "")
foreach(line IN LISTS owners)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${line}")
  list(POP_FRONT words owner)
  if(NOT owner IN_LIST units)
    list(APPEND problems "${owner} owns files but has no arrows line")
  endif()
  foreach(pattern IN LISTS words)
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" "[^/]*" regex "${regex}")
    string(REGEX REPLACE "/$" "/.*" regex "${regex}")
    list(APPEND regexes "^${regex}$")
    list(APPEND regex_owners ${owner})
  endforeach()
endforeach()

# The owner of a path from the repository root ("" when no pattern matches), remembered in
# owner_<path>.
function(find_owner path)
  if(DEFINED owner_${path})
    return()
  endif()
  set(found "")
  foreach(regex owner IN ZIP_LISTS regexes regex_owners)
    if(path MATCHES "${regex}")
      set(found ${owner})
      break()
    endif()
  endforeach()
  set(owner_${path} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.cpp ${ROOT}/src/*.hpp ${ROOT}/src/*.c ${ROOT}/src/*.h)
file(GLOB bench_files RELATIVE ${ROOT} ${ROOT}/bench/*.cpp ${ROOT}/bench/*.hpp)
list(APPEND files ${bench_files})
if(ADD_FILE)
  list(APPEND files ${ADD_FILE})
endif()

# Every include against the includer's arrows; remember which arrows are used and which headers are
# seen from other owners.
set(include_count 0)
set(seen_from_outside "")
foreach(file IN LISTS files)
  find_owner(${file})
  set(owner ${owner_${file}})
  if(NOT owner)
    list(APPEND problems "${file} has no owner in the table")
    continue()
  endif()
  if(file STREQUAL ADD_FILE)
    set(lines "#include \"${ADD_INCLUDE}\"")
  else()
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  endif()
  set(includes_${file} "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
    math(EXPR include_count "${include_count} + 1")
    set(target src/${include})
    list(APPEND includes_${file} ${target})
    find_owner(${target})
    set(used ${owner_${target}})
    if(NOT used)
      list(APPEND problems "${file} includes ${include}, which no library in the table owns")
    elseif(NOT used IN_LIST may_use_${owner})
      list(APPEND problems "${file} includes ${include} (${used}), which ${owner} may not use")
    elseif(NOT used STREQUAL owner)
      list(APPEND used_by_${owner} ${used})
      list(APPEND seen_from_outside ${target})
    endif()
  endforeach()
endforeach()

# The headers others see: those they include, and the owner's own headers those include.
set(shown "")
set(pending ${seen_from_outside})
list(REMOVE_DUPLICATES pending)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST shown OR NOT DEFINED includes_${header})
    continue()
  endif()
  list(APPEND shown ${header})
  foreach(target IN LISTS includes_${header})
    if("${owner_${target}}" STREQUAL "${owner_${header}}")
      list(APPEND pending ${target})
    else()
      list(APPEND shows_${owner_${header}} ${owner_${target}})
      set(shown_by_${owner_${header}}_${owner_${target}} "${header} includes ${target}")
    endif()
  endforeach()
endwhile()

foreach(unit IN LISTS units)
  if(shows_${unit})
    list(REMOVE_DUPLICATES shows_${unit})
  endif()
  set(public_brings "")
  foreach(dep IN LISTS table_${unit}_public)
    list(APPEND public_brings ${brings_${dep}})
  endforeach()
  foreach(kind public private)
    foreach(dep IN LISTS table_${unit}_${kind})
      if(NOT dep IN_LIST used_by_${unit})
        list(APPEND problems "${unit} links ${dep} but includes none of its headers")
      endif()
      # Another arrow already brings this library: PUBLIC ones bring it to everyone, PRIVATE ones
      # only where the unit needs it privately.
      foreach(other IN LISTS table_${unit}_public table_${unit}_private)
        if(NOT other STREQUAL dep AND dep IN_LIST brings_${other}
           AND (kind STREQUAL "private" OR other IN_LIST table_${unit}_public))
          list(APPEND problems "${unit} links ${dep}, which ${other} already brings")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(dep IN LISTS table_${unit}_public)
    set(needed FALSE)
    foreach(shown_dep IN LISTS shows_${unit})
      if(shown_dep IN_LIST brings_${dep})
        set(needed TRUE)
      endif()
    endforeach()
    if(NOT needed)
      list(APPEND problems "${unit} links ${dep} PUBLIC, but no header that others include needs it")
    endif()
  endforeach()
  foreach(shown_dep IN LISTS shows_${unit})
    if(NOT shown_dep IN_LIST public_brings)
      list(APPEND problems "${unit} must bring ${shown_dep} PUBLIC: ${shown_by_${unit}_${shown_dep}}")
    endif()
  endforeach()
endforeach()

# The same arrows in CMake, for the targets this build configured; libraries that own no file
# here (orvane_ui_assets) are left out.
if(LINKS)
  file(STRINGS ${LINKS} link_lines)
  foreach(line IN LISTS link_lines)
    read_arrows("${line}" target cmake)
    foreach(kind public private)
      set(kept "")
      foreach(dep IN LISTS cmake_${target}_${kind})
        if(dep IN_LIST units)
          list(APPEND kept ${dep})
        endif()
      endforeach()
      list(JOIN kept " " ${kind})
      list(JOIN table_${target}_${kind} " " table_${kind})
    endforeach()
    if(NOT target IN_LIST units)
      if(public OR private)
        string(STRIP "${public} ${private}" linked)
        list(APPEND problems "${target} links ${linked} but has no arrows line here")
      endif()
    elseif(NOT "${public}|${private}" STREQUAL "${table_public}|${table_private}")
      list(APPEND problems "${target}: CMake links PUBLIC ${public} PRIVATE ${private}, \
the arrows here say PUBLIC ${table_public} PRIVATE ${table_private}")
    endif()
  endforeach()
endif()

list(LENGTH files file_count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The includes and link lists leave the library graph:\n  ${text}")
endif()
message(STATUS "${include_count} includes in ${file_count} files follow the library graph")
