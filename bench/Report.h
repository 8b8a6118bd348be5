#pragma once
// The benchmark's output: a table for people and one line per figure for
// scripts ("BENCH {json}").
#include <optional>
#include <string>
#include <vector>

struct Figure {
    std::string name;
    std::string unit;
    double program = 0;
    std::optional<double> socat; // what socat did, where it is compared
    std::string target;          // in words, e.g. ">= socat"
    bool met = false;
};

// `notes` are printed under the table, a line each.
void PrintReport(const std::vector<Figure>& figures, const std::vector<std::string>& notes = {});
