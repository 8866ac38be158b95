#include <parklink/parklink.h>

#include <cstdio>

// The package puts only include/ on a consumer's path, so the library's own
// folders never shadow the consumer's headers of the same name.
#if __has_include("core/device/node.h") || __has_include(<connection/ktserialport.h>)
#error "the library's folders are on the include path without the parklink/ prefix"
#endif

int main()
{
    FrameStruct request;
    request.type = DEVICE_STATION;
    request.id = QStringLiteral("1234");
    request.code = 0x52;
    request.data = QByteArray::fromHex("0000000074");

    const QByteArray bytes = ProtocolParser::buildFrame(request);
    if (bytes != QByteArray::fromHex("ABAB001234520005050000000074")) {
        std::puts("buildFrame gave unexpected bytes");
        return 1;
    }

    // A station answers with header AA AA; parse such a frame back.
    QByteArray answer = bytes;
    answer[0] = answer[1] = char(0xAA);
    answer[8] = char(Helper::xorCheck(answer) ^ answer.at(8));
    ProtocolParser parser(DEVICE_STATION);
    const QList<FrameStruct> frames = parser.Parse(answer);
    if (frames.size() != 1 || frames.first().id != QLatin1String("1234")) {
        std::puts("Parse did not give the frame back");
        return 1;
    }
    std::puts("consumer ok");
    return 0;
}
