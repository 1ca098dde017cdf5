/*
 * Holds four edge distances in points. The factories convert their unit on the way in and end in
 * marginsWithTop(), so code that reads the fields never converts.
 */
#pragma once

// The space around a page's content or a column's cell, in points. A value type; margins can
// also be given in millimetres and inches.
struct SFPrintMargins
{
    // A point is 1/72 inch and an inch is 25.4 mm, so 10 mm becomes about 28.35 points.
    static constexpr double mmFactor = 72.0 / 25.4;
    static constexpr double inchesFactor = 72.0;

    double left = 0;
    double top = 0;
    double bottom = 0;
    double right = 0;

    // The arguments run top, right, bottom, left, but the fields are declared left, top, bottom,
    // right. Assigning by name keeps the two orders from swapping edges.
    static SFPrintMargins marginsWithTop(double top, double right, double bottom, double left)
    {
        SFPrintMargins margins;
        margins.left = left;
        margins.top = top;
        margins.bottom = bottom;
        margins.right = right;
        return margins;
    }
    static SFPrintMargins margins(double all) { return marginsWithTop(all, all, all, all); }
    static SFPrintMargins marginsInMillimeters(double all) { return margins(all * mmFactor); }
    static SFPrintMargins marginsInMillimetersWithTop(double top, double right, double bottom,
                                                      double left)
    {
        return marginsWithTop(top * mmFactor, right * mmFactor, bottom * mmFactor, left * mmFactor);
    }
    static SFPrintMargins marginsInInches(double all) { return margins(all * inchesFactor); }
    static SFPrintMargins marginsInInchesWithTop(double top, double right, double bottom,
                                                 double left)
    {
        return marginsWithTop(top * inchesFactor, right * inchesFactor, bottom * inchesFactor,
                              left * inchesFactor);
    }

    // Compares the doubles exactly, so the same length reached through different units can differ
    // by a rounding error.
    bool operator==(const SFPrintMargins &) const = default;
};
