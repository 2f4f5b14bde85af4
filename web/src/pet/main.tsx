import { mount } from "../shared/mount";
import { Pet } from "./Pet";

mount(Pet);
