// Build tool: lists every #include of the back end's sources that runs against the layers' order
// (include_layers.hpp) and fails when there is one; ctest runs it over src/ as "include_layers".
//   include_layers <src folder>

#include <iostream>

#include "include_layers/include_layers.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: include_layers <src folder>\n";
        return 2;
    }
    try {
        const auto faults = quillora::include_layers::faults_below(argv[1]);
        for (const auto& fault : faults)
            std::cerr << "src/" << fault.file << ":" << fault.line << ": includes \"" << fault.included
                      << "\": " << fault.why << "\n";
        if (!faults.empty()) return 1;
        std::cout << "every include of " << argv[1] << " keeps to the layers' order\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "include_layers: " << error.what() << "\n";
        return 2;
    }
}
