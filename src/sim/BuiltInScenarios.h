// The scenarios built into the tool (--simulate=NAME), one per firmware range and adaptor kind.
// Kept as JSON text in the code rather than a resource file, so the static library needs no init call.
// Box configurations are records as the tool reads them; the station derives its identity, network and
// connector list blocks from the top-level fields. The connector lists leave a position empty between boxes,
// and hold a box too old for the configuration commands (below 57) and one that answers CCID queries from the
// ChargePoint's side (279). From firmware 256 on the ChargePoint holds whole configuration key blocks whose
// values differ from the Configuration Keys page's defaults; the shared keys agree with the boxes.
#pragma once

namespace sd::sim {

// A plain aggregate of two pointers to string literals with static storage, so copying an entry
// copies only the pointers and nothing is owned or freed. Being a literal type lets the table
// below be constexpr, with no initialisation at start-up. The JSON stays text until whatever reads
// it parses it; nothing in this header checks that it is well formed.
struct BuiltInScenario {
    // A short lowercase key; the six shown are distinct: "default", three firmware ranges
    // ("fw-below-256", "fw-256-1023", "fw-1024"), "basic" for the basic adaptor and "line" for a
    // production run. The range names agree with the swVersion each carries (200, 320, 1024),
    // while "default" uses 1061 and "basic" uses 320, like "fw-256-1023".
    const char* name;
    // A raw string literal with the delimiter json, so quotes and braces inside need no escaping
    // and the text ends only at the closing )json". Top-level fields are adaptor ("lm" or
    // "basic"), swVersion, connectorVersion, buildNumber, serial, model, identity, an optional
    // network object, boxes, optional eeprom and flash lists of address-keyed hex or text blocks,
    // and, for "line" only, a line object. Boxes below version 57 (56 and 48) carry no ccid and a
    // shorter config, and no box in "fw-below-256" has a ccid.
    const char* json;
};

// Inline constexpr, so every translation unit that includes the header shares one array built at
// compile time, its length taken from the initialiser. The eeprom lists hold the same four hex
// blocks at two address sets: 752, 2304, 2368 and 2416 for swVersion 320, and 1136, 9728, 9792 and
// 9840 for 1024 and 1061; "fw-below-256" and "line" have none. Box addresses skip 4 in "default"
// and 3 in "fw-below-256" and "fw-256-1023", while "fw-1024" and "basic" have no gap. In "line"
// the first station repeats the top-level serial and identity.
inline constexpr BuiltInScenario kBuiltInScenarios[] = {
    {"default", R"json({
  "adaptor": "lm", "swVersion": 1061, "connectorVersion": 282, "buildNumber": 42,
  "serial": "20230017", "model": "KV-Duo 22", "identity": "KV-CP-0042",
  "network": {"apn": "internet.m2m", "modemPort": "5000", "serverPort": "80", "host": "ocpp.example.net",
              "url": "ws://ocpp.example.net/ocpp/KV-CP-0042", "ocpp": 161},
  "boxes": [
    {"address": 1, "serial": "20230042", "version": 282, "counter": 1375, "ccid": "0100000103A17C3E52",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20230043", "version": 282, "counter": 988, "ccid": "0100000103A17C3E52",
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 3, "serial": "20220815", "version": 279, "counter": 4410, "ccid": "010000010208D4E611",
     "config": "46010000010401000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 5, "serial": "20120301", "version": 56, "counter": 9120,
     "config": "50000000000000000000000000000000000000001E0000012C0000003C00000000000000"}
  ],
  "eeprom": [
    {"address": 1136, "hex": "00000000"},
    {"address": 9728, "hex": "061E0000160F00000102000000010000000000004001000050000000000101000001000001040001000000010000000000010001000000000101000001000001"},
    {"address": 9792, "hex": "2C0100003C0000003C000000500000000000000000000000000000000000000084030000"},
    {"address": 9840, "hex": "083034413142324333000000000000000000000000000000"}
  ],
  "flash": [
    {"address": 0, "text": "KV-CP boot record", "size": 32},
    {"address": 4096, "hex": "0104250000002A00E803000010270000"}
  ]
})json"},
    {"fw-below-256", R"json({
  "adaptor": "lm", "swVersion": 200, "connectorVersion": 121, "buildNumber": 0,
  "serial": "20190311", "model": "KV-Solo 11", "identity": "KV-CP-0007",
  "network": {"apn": "m2m.example", "modemPort": "5000", "serverPort": "80", "host": "cs.example.net",
              "url": "http://cs.example.net/ocpp12", "ocpp": 12},
  "boxes": [
    {"address": 1, "serial": "20190412", "version": 121, "counter": 20311,
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20190413", "version": 120, "counter": 18002,
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 4, "serial": "20110907", "version": 48, "counter": 30170,
     "config": "50000000000000000000000000000000000000001E0000012C0000003C00000000000000"}
  ],
  "flash": [{"address": 0, "text": "KV-CP boot record", "size": 32}]
})json"},
    {"fw-256-1023", R"json({
  "adaptor": "lm", "swVersion": 320, "connectorVersion": 280, "buildNumber": 7,
  "serial": "20210405", "model": "KV-Duo 22", "identity": "KV-CP-0019",
  "network": {"apn": "internet.m2m", "user": "kv", "password": "station", "modemPort": "5000",
              "serverPort": "80", "host": "ocpp.example.net", "url": "http://ocpp.example.net/ocpp15",
              "ocpp": 16},
  "boxes": [
    {"address": 1, "serial": "20210511", "version": 280, "counter": 7420, "ccid": "0100000102B0C4D1E2",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20210512", "version": 282, "counter": 6911, "ccid": "0100000103A17C3E52",
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 4, "serial": "20200230", "version": 279, "counter": 8533, "ccid": "010000010208D4E611",
     "config": "46010000010401000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 5, "serial": "20120302", "version": 56, "counter": 11004,
     "config": "50000000000000000000000000000000000000001E0000012C0000003C00000000000000"}
  ],
  "eeprom": [
    {"address": 752, "hex": "00000000"},
    {"address": 2304, "hex": "061E0000160F00000102000000010000000000004001000050000000000101000001000001040001000000010000000000010001000000000101000001000001"},
    {"address": 2368, "hex": "2C0100003C0000003C000000500000000000000000000000000000000000000084030000"},
    {"address": 2416, "hex": "083034413142324333000000000000000000000000000000"}
  ],
  "flash": [{"address": 0, "text": "KV-CP boot record", "size": 32}]
})json"},
    {"fw-1024", R"json({
  "adaptor": "lm", "swVersion": 1024, "connectorVersion": 1030, "buildNumber": 3,
  "serial": "20220901", "model": "KV-Quad 44", "identity": "KV-CP-0101",
  "network": {"apn": "internet.m2m", "modemPort": "5000", "serverPort": "443", "host": "ocpp.example.net",
              "url": "wss://ocpp.example.net/ocpp/KV-CP-0101", "ocpp": 161},
  "boxes": [
    {"address": 1, "serial": "20221001", "version": 1030, "counter": 310, "ccid": "0100000104C2D3E4F5",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20221002", "version": 1030, "counter": 298, "ccid": "0100000104C2D3E4F5",
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 3, "serial": "20221003", "version": 282, "counter": 1201, "ccid": "0100000103A17C3E52",
     "config": "46010000010401000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 4, "serial": "20221004", "version": 282, "counter": 1187, "ccid": "0100000103A17C3E52",
     "config": "46010000010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"}
  ],
  "eeprom": [
    {"address": 1136, "hex": "00000000"},
    {"address": 9728, "hex": "061E0000160F00000102000000010000000000004001000050000000000101000001000001040001000000010000000000010001000000000101000001000001"},
    {"address": 9792, "hex": "2C0100003C0000003C000000500000000000000000000000000000000000000084030000"},
    {"address": 9840, "hex": "083034413142324333000000000000000000000000000000"}
  ],
  "flash": [{"address": 0, "text": "KV-CP boot record", "size": 32}]
})json"},
    {"basic", R"json({
  "adaptor": "basic", "swVersion": 320, "connectorVersion": 280, "buildNumber": 7,
  "serial": "20210406", "model": "KV-Solo 11", "identity": "KV-CP-0020",
  "network": {"apn": "internet.m2m", "modemPort": "5000", "serverPort": "80", "host": "ocpp.example.net",
              "url": "http://ocpp.example.net/ocpp15", "ocpp": 16},
  "boxes": [
    {"address": 1, "serial": "20210513", "version": 280, "counter": 5120, "ccid": "0100000102B0C4D1E2",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20210514", "version": 280, "counter": 4877, "ccid": "0100000102B0C4D1E2",
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"}
  ],
  "eeprom": [
    {"address": 752, "hex": "00000000"},
    {"address": 2304, "hex": "061E0000160F00000102000000010000000000004001000050000000000101000001000001040001000000010000000000010001000000000101000001000001"},
    {"address": 2368, "hex": "2C0100003C0000003C000000500000000000000000000000000000000000000084030000"},
    {"address": 2416, "hex": "083034413142324333000000000000000000000000000000"}
  ],
  "flash": [{"address": 0, "text": "KV-CP boot record", "size": 32}]
})json"},
    // A production line: three new stations of one kind, their keys and network not yet programmed.
    {"line", R"json({
  "adaptor": "lm", "swVersion": 1061, "connectorVersion": 282, "buildNumber": 42, "model": "KV-Duo 22",
  "serial": "20240001", "identity": "KV-CP-L001",
  "boxes": [
    {"address": 1, "serial": "20240101", "version": 282, "counter": 0, "ccid": "0100000103A17C3E52",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 2, "serial": "20240102", "version": 282, "counter": 0, "ccid": "0100000103A17C3E52",
     "config": "50030100010201000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"}
  ],
  "flash": [{"address": 0, "text": "KV-CP boot record", "size": 32}],
  "line": {"moveAfterMs": 10000, "stations": [
    {"serial": "20240001", "identity": "KV-CP-L001"},
    {"serial": "20240002", "identity": "KV-CP-L002"},
    {"serial": "20240003", "identity": "KV-CP-L003"}
  ]}
})json"},
};

}  // namespace sd::sim
