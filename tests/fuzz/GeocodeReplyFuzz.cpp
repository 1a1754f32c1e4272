// The geocoder's reply as the location check reads it: keys looked for line by line, and the
// address's escaped Latin letters replaced through the escape table. Only a status of 200 fills
// the other results, and the replacement never grows the text.
// fuzz target links: vx_update
#include "FuzzSupport.h"

#include "update/GeocodeQuery.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"known-place",
                              "{\n  \"Status\": {\n    \"code\": 200,\n  },\n  \"Placemark\": [ {\n"
                              "    \"address\": \"S\\u00E3o Paulo, Brazil\",\n"
                              "    \"AddressDetails\": {\"Country\": {\"CountryNameCode\": \"BR\",\"CountryName\": "
                              "\"Brazil\",\"Accuracy\": 4},\n"
                              "      \"coordinates\": [ -46.63, -23.55, 0 ]\n  } ]\n}\n"},
                             {"failed", "{\n  \"Status\": {\n    \"code\": 602,\n  }\n}\n"},
                             {"two-numbers", "\"code\": 200,\r\n\"coordinates\": [ 10.5, 20.25 ]\r\n"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(vxfuzz::input(data, size));
    const GeocodeReply reply = GeocodeReply::parse(text);
    if (reply.status != 200)
        VX_FUZZ_CHECK(reply.address.isEmpty() && reply.longitude.isEmpty() && reply.latitude.isEmpty());
    const QString replaced = replaceGeocodeEscapes(reply.address);
    VX_FUZZ_CHECK(replaced.size() <= reply.address.size());
    return 0;
}
