// How a label's text stands out: flat, raised or recessed.
#pragma once

enum TTextStyle { tsNone, tsRaised, tsRecessed };
