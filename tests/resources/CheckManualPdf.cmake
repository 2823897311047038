# Reads the manual with poppler's pdfinfo and requires a readable PDF with at least one page and
# the manual's title; with VERSION, pdftotext must find that version on its title page, so that a
# version bump without scripts/make-manual fails. Usage:
# cmake -DPDF=path [-DVERSION=x.y.z] -P CheckManualPdf.cmake
find_program(PDFINFO pdfinfo)
if(NOT PDFINFO)
    message(FATAL_ERROR "pdfinfo not found (Debian package poppler-utils)")
endif()
execute_process(COMMAND ${PDFINFO} ${PDF}
    RESULT_VARIABLE rc OUTPUT_VARIABLE info ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pdfinfo cannot read ${PDF}: ${err}")
endif()
string(REGEX MATCH "Pages:[ ]+([0-9]+)" _ "${info}")
set(pages "${CMAKE_MATCH_1}")
if(NOT pages OR pages LESS 1)
    message(FATAL_ERROR "no pages in ${PDF}:\n${info}")
endif()
if(NOT info MATCHES "Title:[ ]+VT_Trisep User Manual")
    message(FATAL_ERROR "unexpected title in ${PDF}:\n${info}")
endif()
# Every line of pdfinfo's report is one "Field: value"; a field holding a line break (as a
# subject once did) shows as a line without a field name, and viewers show it broken.
string(REPLACE "\n" ";" lines "${info}")
foreach(line IN LISTS lines)
    if(line AND NOT line MATCHES "^[A-Za-z][A-Za-z ]*:")
        message(FATAL_ERROR "a metadata field of ${PDF} holds a line break:\n${info}")
    endif()
endforeach()
if(NOT info MATCHES "Subject:[ ]+[^\n]*[^ \n]")
    message(FATAL_ERROR "no subject in ${PDF}:\n${info}")
endif()
if(VERSION)
    find_program(PDFTOTEXT pdftotext)
    if(NOT PDFTOTEXT)
        message(FATAL_ERROR "pdftotext not found (Debian package poppler-utils)")
    endif()
    execute_process(COMMAND ${PDFTOTEXT} -f 1 -l 1 ${PDF} -
        RESULT_VARIABLE rc OUTPUT_VARIABLE title ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pdftotext cannot read ${PDF}: ${err}")
    endif()
    string(FIND "${title}" "Version ${VERSION}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the title page of ${PDF} does not say 'Version ${VERSION}' (the "
            "project's); regenerate it with scripts/make-manual:\n${title}")
    endif()
endif()
message(STATUS "${PDF}: ${pages} pages")
