# Values built into all three programs. The defaults are for development and tests only; a
# release build sets its own with -D on the cmake command line.
set(VARNEX_INI_PASS_PHRASE "PtY_gj*mU:h%Bel31iEl,2h.pC[[:h/:YgCf-rL1s+p/N-~xn:/]yVm,i.h@A#~*2O7:6UMFxFk/M)#R5K>jp&1vR"
    CACHE STRING "Pass phrase of enciphered INI files (89 characters)")
set(VARNEX_TEXT_KEY_STRING "25j50ce9uvw53efr4edt2sy"
    CACHE STRING "Key head of the text enciphering pair: \"25\" and 21 lower-case letters and digits")
set(VARNEX_UPDATE_SERVER_HOST "127.0.0.1:8080" CACHE STRING "Host of the catalogue update server")
set(VARNEX_RELEASE_CANDIDATE_HOST "${VARNEX_UPDATE_SERVER_HOST}"
    CACHE STRING "Host of the release-candidate folder \"/quelt/release_candidate/\"")
set(VARNEX_STATS_SERVER_HOST "127.0.0.1:8080" CACHE STRING "Host of the statistics server")
set(VARNEX_GEOCODER_HOST "" CACHE STRING "Host of the geocoding service (empty: location check off)")
set(VARNEX_GEOCODER_KEY "" CACHE STRING "Service key of the geocoding service")
# Development key: the Ed25519 seed is the SHA-256 of "varnex development signing key".
set(VARNEX_SIGNING_PUBLIC_KEY "e7eb0e6a639c0e7a0be0b8d10fd617d1b778128091ec3d0b1350c04056fbbb35"
    CACHE STRING "Ed25519 public key (hex) that downloaded programs must be signed with")

set(VARNEX_CRASH_REPORT_RECIPIENT "" CACHE STRING "Address the crash reports are mailed to (empty: reports are saved only)")
# The support organisation the About windows name, with its web site and mail address.
set(VARNEX_SUPPORT_NAME "Quelt Customer Support" CACHE STRING "Support organisation shown in the About windows")
set(VARNEX_SUPPORT_ADDRESS "1 Catalogue Way, Springfield" CACHE STRING "Postal address of the support organisation")
set(VARNEX_SUPPORT_WEB "https://support.quelt.example/varnex/" CACHE STRING "Web site of the support organisation")
set(VARNEX_SUPPORT_MAIL "varnex-support@quelt.example" CACHE STRING "Mail address of the support organisation")
# The Viewer's Links menu and remote assistance: the product's page, the maker's information page
# and the city of the support office.
set(VARNEX_PRODUCT_WEBSITE "https://www.quelt.example/varnex/" CACHE STRING "The product's web page")
set(VARNEX_MORE_INFORMATION "https://www.quelt.example/" CACHE STRING "The maker's information page")
set(VARNEX_SUPPORT_OFFICE_CITY "the support office" CACHE STRING "City of the support office")

function(varnex_c_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(_name INI_PASS_PHRASE TEXT_KEY_STRING UPDATE_SERVER_HOST RELEASE_CANDIDATE_HOST STATS_SERVER_HOST GEOCODER_HOST
        GEOCODER_KEY SIGNING_PUBLIC_KEY CRASH_REPORT_RECIPIENT SUPPORT_NAME SUPPORT_ADDRESS SUPPORT_WEB SUPPORT_MAIL
        PRODUCT_WEBSITE MORE_INFORMATION SUPPORT_OFFICE_CITY)
    varnex_c_string(VARNEX_${_name}_C "${VARNEX_${_name}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildSettings.h.in ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
