// make-demo-questions: writes a few bonus questions into a question file with the real
// question-file code, for the demo working directory. Usage: make-demo-questions PATH
#include <cstdio>
#include <exception>
#include <string>

#include "door/runtime/errors.h"
#include "questions/question_file.h"

namespace {

// Four question lines (the fourth is the answer prompt), the answer, the seconds.
const bonus::BonusQuestion kQuestions[] = {
    {{"What is seven times", "eight?", "", "Answer: ", "56", "15"}},
    {{"Which planet is known", "as the Red Planet?", "", "Answer: ", "MARS", "20"}},
    {{"How many cards does", "the TAVI-ON-GO deck", "hold?", "Answer: ", "50", "15"}},
    {{"What colour do you get", "mixing blue and", "yellow?", "Answer: ", "GREEN", "20"}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-questions PATH (e.g. demo/TAVIEVNT.DAT)\n");
    return 2;
  }
  try {
    for (const bonus::BonusQuestion& question : kQuestions)
      bonus::AppendQuestion(argv[1], question);
  } catch (const door::DoorError& error) {
    std::fprintf(stderr, "make-demo-questions: error %d writing %s\n", error.Number(), argv[1]);
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-questions: %s\n", error.what());
    return 1;
  }
  return 0;
}
