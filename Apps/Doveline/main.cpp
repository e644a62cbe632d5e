#include "Platform/Container/AppGroupContainer.hpp"

int main() {
    return quoril::announceProcessStart("Doveline");
}
