# Checks the Japanese catalogue against the texts the program's sources mark
# for translation: every such text needs a finished (non-empty, not fuzzy)
# translation, and the catalogue may hold nothing the sources no longer use.
#
# cmake -DSOURCE_DIR=<repository> -DCATALOGUE=<po file> -DWORK_DIR=<scratch dir>
#       -DXGETTEXT=... -DMSGMERGE=... -DMSGATTRIB=... -P test_catalogue.cmake

foreach(variable SOURCE_DIR CATALOGUE WORK_DIR XGETTEXT MSGMERGE MSGATTRIB)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
list(SORT sources)
if(NOT sources)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}/src")
endif()

set(used "${WORK_DIR}/used.pot")
execute_process(
    COMMAND "${XGETTEXT}" --language=C++ --keyword=N_ --keyword=translate --from-code=UTF-8
            --no-wrap --output=${used} ${sources}
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed:\n${errors}")
endif()

# The rule texts and the names of the profiles that come with the program are
# shown translated too: each "text = ..." and "name = ..." line of
# data/profiles/*.ini is one more entry, once however many profiles share it.
file(GLOB profiles RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/data/profiles/*.ini")
list(SORT profiles)
set(rule_texts)
foreach(profile IN LISTS profiles)
    file(STRINGS "${SOURCE_DIR}/${profile}" lines
        REGEX "^([Tt][Ee][Xx][Tt]|[Nn][Aa][Mm][Ee])[ \t]*[=:]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^([Tt][Ee][Xx][Tt]|[Nn][Aa][Mm][Ee])[ \t]*[=:][ \t]*" ""
            rule_text "${line}")
        string(STRIP "${rule_text}" rule_text)
        list(APPEND rule_texts "${rule_text}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES rule_texts)
if(NOT rule_texts)
    message(FATAL_ERROR "no rule texts found in ${SOURCE_DIR}/data/profiles")
endif()
set(profile_entries)
foreach(rule_text IN LISTS rule_texts)
    string(REPLACE "\\" "\\\\" escaped "${rule_text}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    string(APPEND profile_entries "\n#: data/profiles\nmsgid \"${escaped}\"\nmsgstr \"\"\n")
endforeach()
file(APPEND "${used}" "${profile_entries}")

# Merging the catalogue into the extracted texts sorts every entry into one of
# the kinds below: a used text the catalogue lacks comes out untranslated, an
# entry no source uses comes out obsolete.
set(merged "${WORK_DIR}/merged.po")
execute_process(
    COMMAND "${MSGMERGE}" --quiet --no-fuzzy-matching --no-wrap --output-file=${merged}
            "${CATALOGUE}" "${used}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "msgmerge failed:\n${errors}")
endif()

# The entries of one kind, header left out, as PO text; count receives their number.
function(entries_of kind count text)
    execute_process(
        COMMAND "${MSGATTRIB}" ${kind} --no-wrap --no-location "${merged}"
        OUTPUT_VARIABLE output
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "msgattrib ${kind} failed:\n${errors}")
    endif()
    # Entries are separated by blank lines; the header is one of them.
    string(REPLACE ";" "\\;" output "${output}")
    string(REGEX REPLACE "\n\n+" ";" blocks "${output}")
    set(found)
    foreach(block IN LISTS blocks)
        if(block MATCHES "(^|\n)(#~ )?msgid \"[^\n]*\"" AND NOT block MATCHES "Content-Type:")
            list(APPEND found "${block}")
        endif()
    endforeach()
    list(LENGTH found number)
    string(REPLACE ";" "\n\n" listing "${found}")
    set(${count} ${number} PARENT_SCOPE)
    set(${text} "${listing}" PARENT_SCOPE)
endfunction()

entries_of("--untranslated;--no-obsolete" missing_count missing)
entries_of("--only-fuzzy;--no-obsolete" fuzzy_count fuzzy)
entries_of("--only-obsolete" unused_count unused)

set(report)
if(missing_count GREATER 0)
    string(APPEND report
        "\n${missing_count} text(s) of the program without a Japanese translation:\n\n${missing}\n")
endif()
if(fuzzy_count GREATER 0)
    string(APPEND report "\n${fuzzy_count} fuzzy entr(y/ies) in the catalogue:\n\n${fuzzy}\n")
endif()
if(unused_count GREATER 0)
    string(APPEND report
        "\n${unused_count} catalogue entr(y/ies) the program no longer uses:\n\n${unused}\n")
endif()
if(report)
    message(NOTICE "${CATALOGUE} does not match the sources:\n${report}")
    message(FATAL_ERROR "the catalogue does not match the sources")
endif()

# Guard against an extraction that silently found nothing.
file(STRINGS "${used}" msgids REGEX "^msgid ")
list(LENGTH msgids used_count)
if(used_count LESS 10)
    message(FATAL_ERROR "only ${used_count} texts extracted from the sources; the extraction is broken")
endif()
message(STATUS "${CATALOGUE}: all ${used_count} entries (header included) translated and in use")
